/*
 * Decides, from snapshots of a page's elements, which element the next-page rule clicks and which
 * links the phone reveal clicks. FindNextPageElement walks the snapshot from its last element to
 * its first. It keeps only anchors and elements whose tag equals the rule's TagName or LinkType,
 * and tries the pattern's alternatives in order through ElementMatchesPattern. That test compares
 * one property for equality, or, for the image type, looks for the alternative inside the
 * element's markup. RevealClicks pairs links with toggle items by exact text equality.
 */
#include "capture/pageelements.h"

#include "base/textclean.h"
#include "template/alternatives.h"
#include "template/templatestate.h"

namespace harvexa {

namespace {

// Page-turn matching folds the ASCII letters only; every other character must agree.
QString asciiUpper(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        // Subtracting the distance between 'a' and 'A' maps a–z onto A–Z: 'a' (97) becomes 'A'
        // (65), while 'é' or 'ß' stay as they are.
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return out;
}

// The property a type compares by equality; null for the image type and unknown types.
const QString *comparedProperty(NextPageType type, const ElementInfo &element)
{
    switch (type) {
    case NextPageType::ByText:
        return &element.innerText;
    case NextPageType::ByTitle:
        return &element.title;
    case NextPageType::ById:
        return &element.id;
    case NextPageType::ByClass:
        return &element.className;
    case NextPageType::ByImage:
    case NextPageType::Unknown:
        break;
    }
    // Image and unknown types give null, so ElementMatchesPattern answers false for them on the
    // equality path.
    return nullptr;
}

} // namespace

bool IsAnchor(const ElementInfo &element)
{
    // Both "a" and "A" match; "ABBR" does not, since the whole tag name is compared.
    return asciiUpper(element.tagName) == u"A";
}

bool ElementMatchesPattern(const QString &alternative, const ElementInfo &element, const QString &type)
{
    // The alternative and the compared text are both lowered, so ASCII letter case does not count
    // in either path.
    const QString wanted = AsciiLower(alternative);
    const NextPageType keyword = NextPageTypeOf(type);
    if (keyword == NextPageType::ByImage) {
        // An empty alternative is never contained in markup.
        return !wanted.isEmpty() && AsciiLower(element.outerHTML).contains(wanted);
    }
    const QString *property = comparedProperty(keyword, element);
    return property && AsciiLower(*property) == wanted;
}

const ElementInfo *FindNextPageElement(const std::vector<ElementInfo> &elements, const TemplateState &state,
                                       QString *matched)
{
    const NextPageRule &rule = state.NextPage;
    if (rule.Pattern.isEmpty())
        return nullptr;
    const QStringList alternatives = SplitNextPageAlternatives(rule.Pattern);
    // Walking backwards makes the bottom-most candidate win; an alternative listed earlier never
    // beats an element further down.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        const ElementInfo &element = *it;
        // The rule's own tag names are compared exactly, letter case counting, unlike the anchor
        // test.
        const bool candidate = IsAnchor(element) || (!rule.TagName.isEmpty() && element.tagName == rule.TagName)
                               || (!rule.LinkType.isEmpty() && element.tagName == rule.LinkType);
        if (!candidate)
            continue;
        for (const QString &alternative : alternatives) {
            if (!ElementMatchesPattern(alternative, element, rule.Type))
                continue;
            if (matched)
                *matched = alternative;
            return &element;
        }
    }
    return nullptr;
}

QStringList NextPageCandidateTags(const TemplateState &state)
{
    // Only candidates are read: anchors and the rule's two further tag names.
    QStringList tags{QStringLiteral("A")};
    // Empty names are skipped; a name equal to "A" is appended again, giving a duplicate entry.
    for (const QString &tag : {state.NextPage.TagName, state.NextPage.LinkType}) {
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

QList<RevealClick> RevealClicks(const std::vector<ElementInfo> &links, const TemplateState &state)
{
    QList<RevealClick> clicks;
    if (state.PhoneTogglePattern.isEmpty())
        return clicks;
    const QStringList items = SplitToggleList(state.PhoneTogglePattern);
    for (std::size_t link = 0; link < links.size(); ++link) {
        for (int item = 0; item < items.size(); ++item) {
            if (RevealMatches(links[link].innerText, items[item]))
                clicks.append({int(link), items[item], item});
        }
    }
    return clicks;
}

bool RevealMatches(const QString &linkText, const QString &item)
{
    // No trimming or case folding: "Show " does not match the item "Show".
    return linkText == item;
}

} // namespace harvexa
