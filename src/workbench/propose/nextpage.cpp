#include "workbench/propose/nextpage.h"

#include "workbench/proposer.h"

#include "base/textclean.h"
#include "template/alternatives.h"
#include "base/regex.h"

#include <algorithm>
#include <optional>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// What a link or button to the next result page says, in lower case, in the
// languages directories are written in.
const QStringList &NextWords()
{
    static const QStringList words = {
        u"next"_s,
        u"next page"_s,
        u"next results"_s,
        u"more"_s,
        u"more results"_s,
        u"show more"_s,
        u"show more results"_s,
        u"weiter"_s,
        u"nächste"_s,
        u"nächste seite"_s,
        u"vorwärts"_s,
        u"suivant"_s,
        u"suivante"_s,
        u"page suivante"_s,
        u"siguiente"_s,
        u"página siguiente"_s,
        u"avanti"_s,
        u"successiva"_s,
        u"successivo"_s,
        u"pagina successiva"_s,
        u"próxima"_s,
        u"próximo"_s,
        u"próxima página"_s,
        u"seguinte"_s,
        u"volgende"_s,
        u"volgende pagina"_s,
        u"nästa"_s,
        u"neste"_s,
        u"næste"_s,
        u"następna"_s,
        u"dalej"_s,
        u"další"_s,
        u"következő"_s,
        u"sonraki"_s,
        u"следующая"_s,
        u"далее"_s,
        u"次へ"_s,
        u"次のページ"_s,
        u"下一页"_s,
        u"下一頁"_s,
        u"다음"_s,
    };
    return words;
}

// One of NextWords, "Next 10", or an arrow forward, with marks and arrows
// forward around it; never with an arrow back.
bool ReadsLikeNext(const QString &text)
{
    static const QString forward = QStringLiteral("›»>→⟩▶▸❯⇒⟫〉");
    static const QString backward = QStringLiteral("‹«<←⟨◀◂❮⇐⟪〈");
    QString t = text.simplified().toLower();
    if (t.isEmpty() || t.size() > 40)
        return false;
    if (std::any_of(t.begin(), t.end(), [](QChar c) { return backward.contains(c); }))
        return false;
    bool arrow = false;
    const auto trim = [&](bool back) {
        while (!t.isEmpty()) {
            const QChar c = back ? t.back() : t.front();
            if (forward.contains(c))
                arrow = true;
            else if (!c.isSpace() && !QStringView(u".:-_|").contains(c))
                break;
            if (back)
                t.chop(1);
            else
                t.remove(0, 1);
        }
    };
    trim(true);
    trim(false);
    if (t.isEmpty())
        return arrow;
    if (NextWords().contains(t))
        return true;
    // "Next 10", "Next 20 results"
    static const Regex counted(QStringLiteral("^next \\d+( results| entries| items)?$"));
    return counted.contains(t);
}

// An id or class that names the next page and not the previous one.
bool NamesNext(const QString &attribute)
{
    const QString lower = attribute.toLower();
    return lower.contains(u"next") && !lower.contains(u"prev");
}

struct NextCandidate
{
    int priority = 0; // lower is better
    NextPageRule rule;
};

// The best way to find one element again by what reads like "next" on it.
std::optional<NextCandidate> NextRuleFor(const ElementInfo &element)
{
    const bool anchor = IsAnchor(element);
    if (!anchor && !ProposalElementTags().contains(element.tagName))
        return std::nullopt;
    NextCandidate c;
    c.rule.TagName = anchor ? QStringLiteral("A") : element.tagName;
    const auto with = [&](int priority, const QString &type, const QString &pattern) {
        c.priority = priority;
        c.rule.Type = type;
        c.rule.Pattern = NextPageAlternativeItem(pattern);
        return c;
    };
    if (ReadsLikeNext(element.innerText))
        return with(0, QStringLiteral("nextpagebytext"), element.innerText);
    if (ReadsLikeNext(element.title))
        return with(1, QStringLiteral("nextpagebytitle"), element.title);
    // An image, a button's value or a label for screen readers, in the markup.
    static const Regex attributes(QStringLiteral("\\b(aria-label|alt|value|rel)=\"([^\"]*)\""));
    RegexMatch m;
    for (qsizetype from = 0; from < element.outerHTML.size() && attributes.match(element.outerHTML, from, m);
         from = m.end()) {
        const QString name = m.captured(1);
        const QString value = DecodeEntities(m.captured(2));
        const bool next = name == u"rel" ? value.split(u' ').contains(u"next"_s) : ReadsLikeNext(value);
        if (next)
            return with(2, QStringLiteral("nextpagebyimage"), m.captured(0));
    }
    if (!element.id.isEmpty() && NamesNext(element.id))
        return with(3, QStringLiteral("nextpagebyid"), element.id);
    if (!element.className.isEmpty() && NamesNext(element.className))
        return with(4, QStringLiteral("nextpagebyclass"), element.className);
    return std::nullopt;
}

} // namespace

QString propose::ElementWords(const ElementInfo &element)
{
    const QString text = element.innerText.simplified();
    return !text.isEmpty() ? text : !element.title.isEmpty() ? element.title : element.tagName.toLower();
}

QStringList ProposalElementTags()
{
    return {QStringLiteral("BUTTON"), QStringLiteral("INPUT")};
}

NextPageRule ProposeNextPage(const std::vector<ElementInfo> &elements, int *chosen)
{
    std::optional<NextCandidate> best;
    int bestIndex = -1;
    for (const ElementInfo &element : elements) {
        const std::optional<NextCandidate> c = NextRuleFor(element);
        // The search clicks the bottom-most match: of equals, the later wins.
        if (c && (!best || c->priority <= best->priority)) {
            best = c;
            bestIndex = element.index;
        }
    }
    if (!best) {
        if (chosen)
            *chosen = -1;
        return NextPageRule();
    }
    // The element the capture's own search clicks with the rule: the
    // bottom-most that the rule matches, which reads like "next" as well.
    TemplateState state;
    state.NextPage = best->rule;
    const ElementInfo *clicked = FindNextPageElement(elements, state);
    if (chosen)
        *chosen = clicked ? clicked->index : bestIndex;
    return best->rule;
}

} // namespace harvexa
