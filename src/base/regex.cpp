#include "base/regex.h"

#include <QHash>

#include <mutex>

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 16
#endif
#include <pcre2.h>

namespace harvexa {

namespace {

// A pattern that backtracks without end must fail quickly, yet a plain label
// scanned over a page text of many megabytes must not come near these.
constexpr uint32_t MatchLimit = 10'000'000;
constexpr uint32_t DepthLimit = 1'000'000;
// PCRE2 counts the match limit afresh at every start position, so a pattern
// that backtracks hard, yet under the limit, at each position of a long text
// ran for hours. A search is therefore first made quickly, under a small limit
// per start position and over a window of start positions, which bounds its
// whole cost; when that cannot settle it, the search runs again with
// auto-callouts that count its steps over all start positions together.
constexpr qsizetype QuickSearchUnits = 10'000;
constexpr uint32_t QuickMatchLimit = 1'000;
// Steps are callouts, about three to a match-limit unit. A search may take
// half a MatchLimit of them, and more for every code unit it covers.
constexpr uint64_t SearchStepsBase = MatchLimit / 2;
constexpr uint64_t SearchStepsPerUnit = 100;
constexpr uint32_t CountedJitMaxGroups = 4;
constexpr std::size_t JitStackMax = 4 * 1024 * 1024;
constexpr qsizetype CacheMaxEntries = 512;
// Patterns with at most this many groups reuse one match block per thread.
constexpr uint32_t SharedMatchPairs = 64;

PCRE2_SPTR16 units(const QString &s)
{
    return reinterpret_cast<PCRE2_SPTR16>(s.utf16());
}

QString pcreErrorText(int code)
{
    PCRE2_UCHAR16 buffer[256];
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    if (n < 0)
        return QStringLiteral("unknown error %1").arg(code);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), n);
}

// Match contexts and JIT stacks belong to one thread each.
struct MatchResources
{
    pcre2_match_context *quickContext = nullptr;
    pcre2_match_context *countedContext = nullptr;
    pcre2_jit_stack *jitStack = nullptr;
    pcre2_match_data *data = nullptr;
    uint64_t stepsLeft = 0; // of the counted search under way

    MatchResources()
    {
        data = pcre2_match_data_create(SharedMatchPairs, nullptr);
        jitStack = pcre2_jit_stack_create(32 * 1024, JitStackMax, nullptr);
        quickContext = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(quickContext, QuickMatchLimit);
        countedContext = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(countedContext, MatchLimit);
        pcre2_set_callout(countedContext, &MatchResources::countStep, this);
        for (pcre2_match_context *context : {quickContext, countedContext}) {
            pcre2_set_depth_limit(context, DepthLimit);
            if (jitStack)
                pcre2_jit_stack_assign(context, nullptr, jitStack);
        }
    }
    ~MatchResources()
    {
        pcre2_match_data_free(data);
        pcre2_jit_stack_free(jitStack);
        pcre2_match_context_free(quickContext);
        pcre2_match_context_free(countedContext);
    }
    MatchResources(const MatchResources &) = delete;
    MatchResources &operator=(const MatchResources &) = delete;

    static int countStep(pcre2_callout_block *, void *self)
    {
        uint64_t &left = static_cast<MatchResources *>(self)->stepsLeft;
        if (left == 0)
            return PCRE2_ERROR_CALLOUT; // ends the search with this code
        --left;
        return 0;
    }
};

MatchResources &matchResources()
{
    thread_local MatchResources resources;
    return resources;
}

} // namespace

struct CompiledPattern
{
    pcre2_code *code = nullptr;
    pcre2_code *countedCode = nullptr; // the same with a callout before every item
    int captureCount = 0;
    bool jit = false;
    bool countedJit = false;

    ~CompiledPattern()
    {
        pcre2_code_free(code);
        pcre2_code_free(countedCode);
    }
};

namespace {

struct CacheKey
{
    QString pattern;
    int options;
    bool operator==(const CacheKey &) const = default;
};

size_t qHash(const CacheKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.pattern, key.options);
}

struct PatternCache
{
    std::mutex mutex;
    QHash<CacheKey, std::shared_ptr<const CompiledPattern>> entries;
};

PatternCache &patternCache()
{
    static PatternCache cache;
    return cache;
}

const QString EmptyPatternMessage = QStringLiteral("A regular expression specified in RegEx is required");

uint32_t compileFlags(Regex::Options options)
{
    uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_USE_OFFSET_LIMIT;
    if (options & Regex::CaseInsensitive)
        flags |= PCRE2_CASELESS;
    if (options & Regex::SingleLine)
        flags |= PCRE2_DOTALL;
    return flags;
}

// Null when the pattern does not compile; error, when given, then says why.
pcre2_code *compileCode(const QString &pattern, uint32_t flags, RegexCompileError *error)
{
    pcre2_compile_context *context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code *code = pcre2_compile(units(pattern), static_cast<PCRE2_SIZE>(pattern.size()), flags, &errorCode,
                                     &errorOffset, context);
    pcre2_compile_context_free(context);
    if (!code && error)
        *error = {static_cast<qsizetype>(errorOffset), pcreErrorText(errorCode)};
    return code;
}

std::shared_ptr<const CompiledPattern> compile(const QString &pattern, Regex::Options options)
{
    const uint32_t flags = compileFlags(options);
    RegexCompileError error;
    pcre2_code *code = compileCode(pattern, flags, &error);
    if (!code) {
        throw RegexError(
            QStringLiteral("Error in regular expression at offset %1: %2").arg(error.offset).arg(error.message));
    }
    // Should the callouts push the pattern past a compile limit, the counted
    // search runs the plain code: bounded per start position only, as before.
    pcre2_code *countedCode = compileCode(pattern, flags | PCRE2_AUTO_CALLOUT, nullptr);
    auto compiled = std::make_shared<CompiledPattern>();
    compiled->code = code;
    compiled->countedCode = countedCode;
    uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    compiled->captureCount = static_cast<int>(captures);
    compiled->jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    // The JIT copies every group's offsets for each callout: with many groups
    // a step costs more than in the interpreter, which only points at them.
    compiled->countedJit
        = countedCode && captures <= CountedJitMaxGroups && pcre2_jit_compile(countedCode, PCRE2_JIT_COMPLETE) == 0;
    return compiled;
}

} // namespace

Regex::Regex(const QString &pattern, Options options)
{
    if (pattern.isEmpty())
        throw RegexError(EmptyPatternMessage);

    const CacheKey key{pattern, static_cast<int>(options.toInt())};
    PatternCache &cache = patternCache();
    {
        std::lock_guard lock(cache.mutex);
        if (auto it = cache.entries.constFind(key); it != cache.entries.cend()) {
            m_code = it.value();
            return;
        }
    }
    m_code = compile(pattern, options);
    std::lock_guard lock(cache.mutex);
    if (cache.entries.size() >= CacheMaxEntries)
        cache.entries.clear();
    cache.entries.insert(key, m_code);
}

Regex::~Regex() = default;

std::optional<RegexCompileError> Regex::compileError(const QString &pattern, Options options)
{
    if (pattern.isEmpty())
        return RegexCompileError{0, EmptyPatternMessage};
    RegexCompileError error;
    pcre2_code *code = compileCode(pattern, compileFlags(options), &error);
    if (!code)
        return error;
    pcre2_code_free(code);
    return std::nullopt;
}

void Regex::clearCache()
{
    PatternCache &cache = patternCache();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
}

int Regex::captureCount() const
{
    return m_code->captureCount;
}

int Regex::groupNumber(QStringView name) const
{
    const QString zeroTerminated = name.toString();
    const int n = pcre2_substring_number_from_name(m_code->code, units(zeroTerminated));
    return n < 0 ? -1 : n;
}

bool Regex::match(const QString &subject, qsizetype from, RegexMatch &match) const
{
    if (from < 0 || from > subject.size())
        return false;

    MatchResources &resources = matchResources();
    const bool ownData = static_cast<uint32_t>(m_code->captureCount) + 1 > SharedMatchPairs;
    pcre2_match_data *data = ownData ? pcre2_match_data_create_from_pattern(m_code->code, nullptr) : resources.data;
    struct Release
    {
        pcre2_match_data *data;
        ~Release() { pcre2_match_data_free(data); }
    } release{ownData ? data : nullptr};

    // Straight into the JIT code when there is some: pcre2_match's set-up before
    // it hands over was an eighth of a short search's cost, and the checks that
    // matter here (offset, UTF validity) are made above or by the JIT itself.
    const auto search = [&](const pcre2_code *code, bool jit, pcre2_match_context *context) {
        const auto run = jit ? pcre2_jit_match : pcre2_match;
        return run(code, units(subject), static_cast<PCRE2_SIZE>(subject.size()), static_cast<PCRE2_SIZE>(from),
                   PCRE2_NOTEMPTY, data, context);
    };
    const qsizetype searched = subject.size() - from;
    pcre2_set_offset_limit(resources.quickContext, static_cast<PCRE2_SIZE>(from + QuickSearchUnits));
    int rc = search(m_code->code, m_code->jit, resources.quickContext);
    // No match in the window is the answer only when the window was the whole text.
    if (rc == PCRE2_ERROR_MATCHLIMIT || (rc == PCRE2_ERROR_NOMATCH && searched > QuickSearchUnits)) {
        resources.stepsLeft = SearchStepsBase + SearchStepsPerUnit * static_cast<uint64_t>(searched);
        rc = m_code->countedCode ? search(m_code->countedCode, m_code->countedJit, resources.countedContext)
                                 : search(m_code->code, m_code->jit, resources.countedContext);
    }
    if (rc == PCRE2_ERROR_NOMATCH)
        return false;
    if (rc < 0) {
        if (rc == PCRE2_ERROR_CALLOUT)
            rc = PCRE2_ERROR_MATCHLIMIT; // the steps of the whole search ran out
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT
            || rc == PCRE2_ERROR_JIT_STACKLIMIT) {
            throw RegexError(QStringLiteral("Error in regular expression: the pattern needs too much "
                                            "backtracking to finish (%1)")
                                 .arg(pcreErrorText(rc)));
        }
        throw RegexError(QStringLiteral("Error in regular expression: %1").arg(pcreErrorText(rc)));
    }

    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(data);
    const int groups = m_code->captureCount + 1;
    match.m_subject = subject;
    match.m_offsets.assign(static_cast<std::size_t>(groups) * 2, -1);
    for (int i = 0; i < rc && i < groups; ++i) {
        if (ovector[2 * i] == PCRE2_UNSET)
            continue;
        match.m_offsets[2 * i] = static_cast<qsizetype>(ovector[2 * i]);
        match.m_offsets[2 * i + 1] = static_cast<qsizetype>(ovector[2 * i + 1]);
    }
    match.m_lastGroup = rc - 1;
    return true;
}

bool Regex::contains(const QString &subject) const
{
    RegexMatch m;
    return match(subject, 0, m);
}

QString Regex::replaceAll(const QString &subject, const QString &replacement) const
{
    RegexMatch m;
    qsizetype pos = 0;
    if (!match(subject, 0, m))
        return subject;
    QString out;
    out.reserve(subject.size() + subject.size() / 8);
    do {
        out.append(QStringView(subject).mid(pos, m.start() - pos));
        out.append(expandReplacement(replacement, m));
        pos = m.end();
    } while (pos < subject.size() && match(subject, pos, m));
    out.append(QStringView(subject).mid(pos));
    return out;
}

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString firstUpperRestLower(const QString &text)
{
    QString out = text.toLower();
    if (!out.isEmpty())
        out.replace(0, 1, out.left(1).toUpper());
    return out;
}

} // namespace

QString Regex::expandReplacement(const QString &replacement, const RegexMatch &m) const
{
    const int captures = captureCount();
    const qsizetype n = replacement.size();
    QString out;
    out.reserve(n + 16);

    // A group number of one digit, or two when a group with that number exists.
    auto readGroupNumber = [&](qsizetype at, qsizetype *length) -> int {
        if (at >= n || !isDigit(replacement[at]))
            return -1;
        int number = replacement[at].unicode() - u'0';
        *length = 1;
        if (at + 1 < n && isDigit(replacement[at + 1])) {
            const int twoDigits = number * 10 + (replacement[at + 1].unicode() - u'0');
            if (twoDigits <= captures) {
                number = twoDigits;
                *length = 2;
            }
        }
        return number;
    };
    auto group
        = [&](int number) -> QString { return number >= 0 && number <= captures ? m.captured(number) : QString(); };
    // "{n}" / "{name}" or "<name>" after a "$" or "\g": returns the consumed length, 0 if none.
    auto readBraced = [&](qsizetype at, QChar open, QChar close, QString *value) -> qsizetype {
        if (at >= n || replacement[at] != open)
            return 0;
        const qsizetype closing = replacement.indexOf(close, at + 1);
        if (closing < 0 || closing == at + 1)
            return 0;
        const QString name = replacement.mid(at + 1, closing - at - 1);
        bool numeric = false;
        const int number = name.toInt(&numeric);
        *value = numeric ? group(number) : (groupNumber(name) >= 0 ? group(groupNumber(name)) : QString());
        return closing - at + 1;
    };

    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = replacement[i];
        if ((c != u'$' && c != u'\\') || i + 1 >= n) {
            out.append(c);
            continue;
        }
        const QChar next = replacement[i + 1];
        qsizetype length = 0;
        if (const int number = readGroupNumber(i + 1, &length); number >= 0) {
            out.append(group(number));
            i += length;
            continue;
        }
        switch (next.unicode()) {
        case u'&':
            out.append(m.captured(0));
            ++i;
            continue;
        case u'+':
            if (m.lastGroup() > 0)
                out.append(m.captured(m.lastGroup()));
            ++i;
            continue;
        case u'`':
            out.append(QStringView(m.m_subject).left(m.start()));
            ++i;
            continue;
        case u'\'':
            out.append(QStringView(m.m_subject).mid(m.end()));
            ++i;
            continue;
        case u'$':
            out.append(u'$');
            ++i;
            continue;
        default:
            break;
        }
        if (c == u'$') {
            if (next == u'_') {
                out.append(m.m_subject);
                ++i;
                continue;
            }
            QString value;
            if (const qsizetype used = readBraced(i + 1, u'{', u'}', &value); used > 0) {
                out.append(value);
                i += used;
                continue;
            }
        } else {
            if (next == u'\\') {
                out.append(u'\\');
                ++i;
                continue;
            }
            if (next == u'g') {
                QString value;
                if (const qsizetype used = readBraced(i + 2, u'<', u'>', &value); used > 0) {
                    out.append(value);
                    i += 1 + used;
                    continue;
                }
            }
            if (next == u'U' || next == u'L' || next == u'F' || next == u'I') {
                if (const int number = readGroupNumber(i + 2, &length); number >= 0) {
                    const QString value = group(number);
                    if (next == u'U')
                        out.append(value.toUpper());
                    else if (next == u'L')
                        out.append(value.toLower());
                    else
                        out.append(firstUpperRestLower(value));
                    i += 1 + length;
                    continue;
                }
            }
        }
        // Anything else: both characters stand as written.
        out.append(c);
        out.append(next);
        ++i;
    }
    return out;
}

bool RegexMatch::hasGroup(int n) const
{
    return n >= 0 && 2 * static_cast<std::size_t>(n) + 1 < m_offsets.size() && m_offsets[2 * n] >= 0;
}

QString RegexMatch::captured(int n) const
{
    if (!hasGroup(n))
        return QString();
    return m_subject.mid(m_offsets[2 * n], m_offsets[2 * n + 1] - m_offsets[2 * n]);
}

qsizetype RegexMatch::start(int n) const
{
    return hasGroup(n) ? m_offsets[2 * n] : -1;
}

qsizetype RegexMatch::end(int n) const
{
    return hasGroup(n) ? m_offsets[2 * n + 1] : -1;
}

int RegexMatch::lastGroup() const
{
    return m_lastGroup;
}

} // namespace harvexa
