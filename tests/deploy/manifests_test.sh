#!/bin/sh
# The deployment files: the manifests parse as YAML (where PyYAML exists) and
# say what the shards rely on.
set -eu
deploy="$1/deploy"
fail() { echo "FAIL: $*" >&2; exit 1; }

if python3 -c 'import yaml' 2>/dev/null; then
    for f in "$deploy"/kubernetes/*.yaml; do
        python3 -c 'import sys, yaml; list(yaml.safe_load_all(open(sys.argv[1])))' "$f" || fail "$f is not YAML"
    done
fi
for f in "$deploy"/kubernetes/*.yaml; do
    grep -q "$(printf "\t")" "$f" && fail "$f indents with tabs"
    grep -q '^apiVersion: ' "$f" || fail "$f has no apiVersion"
    grep -q '^kind: ' "$f" || fail "$f has no kind"
done
shards="$deploy/kubernetes/harvexa-shards.yaml"
for want in 'kind: Job' 'completionMode: Indexed' 'completions: 4' 'parallelism: ' 'auto/4' \
            'name: JOB_COMPLETION_INDEX' 'configMap:' 'persistentVolumeClaim:' '$(JOB_COMPLETION_INDEX).jsonl'; do
    grep -qF -- "$want" "$shards" || fail "$shards lacks \"$want\""
done
grep -qF -- '--merge' "$deploy/kubernetes/harvexa-merge.yaml" || fail "the merge Job does not merge"
for want in 'FROM debian:12' 'USER ' 'QT_QPA_PLATFORM=offscreen' '.deb'; do
    grep -qF -- "$want" "$deploy/Dockerfile" || fail "the Dockerfile lacks \"$want\""
done
echo ok
