#!/usr/bin/env python3
"""The container and Kubernetes files say what the shards rely on.

    tests/deploy/manifests_test.py SOURCE_DIR

Every manifest parses; the pods pass the "restricted" Pod Security profile
(the rules of https://kubernetes.io/docs/concepts/security/pod-security-standards/
that these manifests can break); the shard Job is indexed with as many
completions as --shard auto/N has parts, retries from the journal, fails an
index at once on exit 2 and ignores disruptions; the merge reads what the
shards write; every container asks for and is limited in CPU and memory;
/dev/shm is a memory volume; the image is the README's placeholder at the
project's version; the Dockerfile runs as the same numeric user. Exit 77
(skipped) without PyYAML (scripts/install-deps installs python3-yaml).
"""

import pathlib
import re
import sys

try:
    import yaml
except ImportError:
    print("SKIP: PyYAML is not installed (scripts/install-deps installs python3-yaml)")
    sys.exit(77)

source = pathlib.Path(sys.argv[1])
deploy = source / "deploy"
problems = []


def check(condition, message):
    if not condition:
        problems.append(message)
    return condition


def quantity(text):
    """A Kubernetes quantity as a number (bytes or cores)."""
    units = {"Ki": 2**10, "Mi": 2**20, "Gi": 2**30, "Ti": 2**40, "k": 1e3, "M": 1e6, "G": 1e9, "m": 1e-3}
    match = re.fullmatch(r"([0-9.]+)([A-Za-z]*)", str(text))
    if not match or match.group(2) not in units and match.group(2):
        raise ValueError(f"not a quantity: {text}")
    return float(match.group(1)) * units.get(match.group(2), 1)


# Every manifest parses and names its kind.
documents = {}
for path in sorted((deploy / "kubernetes").glob("*.yaml")):
    text = path.read_text(encoding="utf-8")
    check("\t" not in text, f"{path.name} indents with tabs")
    try:
        for doc in yaml.safe_load_all(text):
            if doc is None:
                continue
            if check("apiVersion" in doc and "kind" in doc and doc.get("metadata", {}).get("name"),
                     f"{path.name}: a document without apiVersion, kind or name"):
                documents[(doc["kind"], doc["metadata"]["name"])] = (path.name, doc)
    except yaml.YAMLError as error:
        problems.append(f"{path.name} is not YAML: {error}")


def find(kind, name):
    found = documents.get((kind, name))
    check(found, f"no {kind} {name} in deploy/kubernetes")
    return found[1] if found else {}


namespace = find("Namespace", "harvexa")
labels = namespace.get("metadata", {}).get("labels", {})
check(labels.get("pod-security.kubernetes.io/enforce") == "restricted",
      "the namespace does not enforce the restricted Pod Security profile")
for (kind, name), (file, doc) in documents.items():
    if kind != "Namespace":
        check(doc["metadata"].get("namespace") == "harvexa", f"{file}: {kind} {name} is not in the namespace harvexa")

version = re.search(r"project\(Harvexa VERSION ([0-9.]+)", (source / "CMakeLists.txt").read_text()).group(1)
readme = (source / "README.md").read_text(encoding="utf-8")
placeholder = f"registry.example/harvexa:{version}"

ALLOWED_VOLUMES = {"configMap", "csi", "downwardAPI", "emptyDir", "ephemeral", "persistentVolumeClaim",
                   "projected", "secret"}


def check_restricted(where, pod):
    """The restricted profile's rules, on one pod spec."""
    for key in ("hostNetwork", "hostPID", "hostIPC"):
        check(not pod.get(key), f"{where}: {key}")
    pod_context = pod.get("securityContext", {})
    for volume in pod.get("volumes", []):
        kinds = set(volume) - {"name"}
        check(kinds <= ALLOWED_VOLUMES, f"{where}: volume {volume['name']} is of a kind restricted forbids: {kinds}")
    check(not pod_context.get("sysctls"), f"{where}: sysctls")
    for container in pod.get("initContainers", []) + pod.get("containers", []):
        name = f"{where}, container {container['name']}"
        context = container.get("securityContext", {})

        def setting(key):
            return context.get(key, pod_context.get(key))

        check(setting("runAsNonRoot") is True, f"{name}: runAsNonRoot is not true")
        check(setting("runAsUser") not in (0, None), f"{name}: runAsUser is root or unset")
        check((setting("seccompProfile") or {}).get("type") in ("RuntimeDefault", "Localhost"),
              f"{name}: seccompProfile is not RuntimeDefault")
        check(context.get("allowPrivilegeEscalation") is False, f"{name}: allowPrivilegeEscalation is not false")
        check(not context.get("privileged"), f"{name}: privileged")
        capabilities = context.get("capabilities", {})
        check("ALL" in capabilities.get("drop", []), f"{name}: capabilities do not drop ALL")
        check(set(capabilities.get("add", [])) <= {"NET_BIND_SERVICE"}, f"{name}: adds capabilities")
        check(context.get("procMount", "Default") == "Default", f"{name}: procMount")
        check(not any(port.get("hostPort") for port in container.get("ports", [])), f"{name}: hostPort")


def check_container(where, pod, container):
    """Resources, image, and what a read-only root needs."""
    name = f"{where}, container {container['name']}"
    resources = container.get("resources", {})
    for kind in ("cpu", "memory"):
        request = resources.get("requests", {}).get(kind)
        limit = resources.get("limits", {}).get(kind)
        if check(request and limit, f"{name}: no {kind} request and limit"):
            check(quantity(request) <= quantity(limit), f"{name}: {kind} request above its limit")
    check(container.get("image") == placeholder,
          f"{name}: image {container.get('image')} is not the README's placeholder {placeholder}")
    mounts = {mount["mountPath"]: mount for mount in container.get("volumeMounts", [])}
    if container.get("securityContext", {}).get("readOnlyRootFilesystem"):
        # fontconfig writes its cache in the home folder; Chromium and Qt use /tmp.
        for path in ("/home/harvexa", "/tmp"):
            check(path in mounts and not mounts[path].get("readOnly"),
                  f"{name}: the root file system is read-only and {path} is not a volume")
    volumes = {volume["name"]: volume for volume in pod.get("volumes", [])}
    if any("persistentVolumeClaim" in volumes.get(m["name"], {}) for m in mounts.values()):
        check(pod.get("securityContext", {}).get("fsGroup") == 10001,
              f"{name}: the results volume is not given to group 10001 (fsGroup)")
    return mounts, volumes


def pod_failure_rules(job):
    return job.get("spec", {}).get("podFailurePolicy", {}).get("rules", [])


def exit_code_rules(job, container):
    out = {}
    for rule in pod_failure_rules(job):
        codes = rule.get("onExitCodes")
        if codes:
            check(codes.get("containerName") == container, f"a podFailurePolicy rule names no container {container}")
            check(codes.get("operator") == "In", "a podFailurePolicy rule is not operator In")
            for code in codes.get("values", []):
                out[code] = rule["action"]
    return out


def ignores_disruptions(job):
    return any(rule.get("action") == "Ignore" and {"type": "DisruptionTarget"} in rule.get("onPodConditions", [])
               for rule in pod_failure_rules(job))


# The shards.
shards = find("Job", "harvexa-shards")
spec = shards.get("spec", {})
pod = spec.get("template", {}).get("spec", {})
check_restricted("harvexa-shards", pod)
check(spec.get("completionMode") == "Indexed", "the shard Job is not Indexed")
check(pod.get("restartPolicy") == "Never", "the shard pods restart in place (podFailurePolicy needs Never)")
check(spec.get("backoffLimitPerIndex", 0) >= 1, "the shard Job has no backoffLimitPerIndex")
check(spec.get("ttlSecondsAfterFinished", 0) > 0, "the shard Job has no ttlSecondsAfterFinished")
check(ignores_disruptions(shards), "the shard Job counts disruptions (DisruptionTarget) as failures")
containers = pod.get("containers", [])
check(len(containers) == 1, "the shard pod should run one container")
container = containers[0] if containers else {"name": "?"}
codes = exit_code_rules(shards, container["name"])
check(codes.get(2) == "FailIndex", "exit 2 (give up) does not fail the shard's index at once")
for code in (1, 137, 143):
    check(code not in codes, f"exit {code} is not simply retried")
args = container.get("args", [])
shard = args[args.index("--shard") + 1] if "--shard" in args else ""
match = re.fullmatch(r"auto/([0-9]+)", shard)
if check(match, "the shards do not take their index from the Job (--shard auto/N)"):
    parts = int(match.group(1))
    check(spec.get("completions") == parts, f"completions is not the shards' N ({parts})")
    check(spec.get("parallelism") == parts, f"parallelism is not the shards' N ({parts})")
check("--resume" in args, "a retried shard does not resume from its journal")
output = args[args.index("--output") + 1] if "--output" in args else ""
check(output == "/results/shard-$(JOB_COMPLETION_INDEX).jsonl", f"unexpected shard output {output}")
check(any(env.get("name") == "JOB_COMPLETION_INDEX" for env in container.get("env", [])),
      "$(JOB_COMPLETION_INDEX) in the arguments needs the variable in env")
mounts, volumes = check_container("harvexa-shards", pod, container)
shm = volumes.get(mounts.get("/dev/shm", {}).get("name"), {}).get("emptyDir", {})
check(shm.get("medium") == "Memory" and shm.get("sizeLimit"), "/dev/shm is not a memory volume with a size limit")
memory_limit = quantity(container.get("resources", {}).get("limits", {}).get("memory", "0"))
memory_request = quantity(container.get("resources", {}).get("requests", {}).get("memory", "0"))
# The measured cold-cache peak of a shard with --jobs 3 (see the manifest).
check(memory_request >= 382 * 2**20, "the shard asks for less memory than it was measured to use")
if shm.get("sizeLimit"):
    check(memory_limit >= memory_request + quantity(shm["sizeLimit"]),
          "the shard's memory limit leaves no room for a full /dev/shm")
listing = volumes.get(mounts.get("/list", {}).get("name"), {}).get("configMap", {}).get("name")
check(mounts.get("/list", {}).get("readOnly"), "the list is not mounted read-only")
config = find("ConfigMap", listing or "harvexa-list")
for key in ("urls.txt", "directory.qxt"):
    check(key in config.get("data", {}), f"the ConfigMap lacks {key}")
    check(f"/list/{key}" in args, f"the shards do not read /list/{key}")
results_claim = volumes.get(mounts.get("/results", {}).get("name"), {}).get("persistentVolumeClaim", {}).get("claimName")
claim = find("PersistentVolumeClaim", results_claim or "harvexa-results")
check("ReadWriteMany" in claim.get("spec", {}).get("accessModes", []), "the results volume is not ReadWriteMany")

# The merge.
merge = find("Job", "harvexa-merge")
merge_pod = merge.get("spec", {}).get("template", {}).get("spec", {})
check_restricted("harvexa-merge", merge_pod)
check(merge_pod.get("restartPolicy") == "Never", "the merge pod restarts in place")
check(merge.get("spec", {}).get("ttlSecondsAfterFinished", 0) > 0, "the merge Job has no ttlSecondsAfterFinished")
check(ignores_disruptions(merge), "the merge Job counts disruptions as failures")
merge_container = merge_pod.get("containers", [{"name": "?"}])[0]
merge_codes = exit_code_rules(merge, merge_container["name"])
check(merge_codes.get(1) == "FailJob" and merge_codes.get(2) == "FailJob",
      "a merge that found failed addresses (1) or a missing or foreign part (2) is tried again")
command = " ".join(merge_container.get("command", []) + merge_container.get("args", []))
check("--merge /results/all.jsonl /results/shard-*.jsonl" in command, "the merge does not read the shards' parts")
merge_mounts, merge_volumes = check_container("harvexa-merge", merge_pod, merge_container)
check(merge_volumes.get(merge_mounts.get("/results", {}).get("name"), {}).get("persistentVolumeClaim", {})
      .get("claimName") == results_claim, "the merge does not read the shards' volume")

# The README: the image to replace, and a wait as long as a harvest.
check(placeholder in readme and "replace" in readme.lower(), f"the README does not say to replace {placeholder}")
waits = re.findall(r"kubectl[^\n]* wait [^\n]*", readme)
if check(waits, "the README has no kubectl wait"):
    for wait in waits:
        timeout = re.search(r"--timeout[= ]([0-9]+)([smh])", wait)
        seconds = int(timeout.group(1)) * {"s": 1, "m": 60, "h": 3600}[timeout.group(2)] if timeout else 0
        check(seconds >= 3600, f"the README's wait gives a harvest less than an hour: {wait}")

# The image.
dockerfile = (deploy / "Dockerfile").read_text(encoding="utf-8")
check(re.search(r"^ARG BASE=debian:12", dockerfile, re.M) and re.search(r"^FROM \$\{BASE\}", dockerfile, re.M),
      "the Dockerfile is not built on debian:12")
check(re.search(r"^USER 10001(:10001)?$", dockerfile, re.M), "the image does not run as uid 10001 (a number)")
check("--uid 10001" in dockerfile, "the image's user is not uid 10001")
check(re.search(r"^ENV QT_QPA_PLATFORM=offscreen$", dockerfile, re.M), "the image does not draw offscreen")
check("--no-install-recommends" in dockerfile and "harvexa_*.deb" in dockerfile, "the image does not install the package")
ignore = [line for line in (source / ".dockerignore").read_text().splitlines() if line and not line.startswith("#")]
check(ignore[:1] == ["*"] and "!build*/harvexa_*.deb" in ignore,
      ".dockerignore does not keep everything but the package out of the context")

for problem in problems:
    print(f"FAIL: {problem}", file=sys.stderr)
if problems:
    sys.exit(1)
print(f"ok: {len(documents)} manifests")
