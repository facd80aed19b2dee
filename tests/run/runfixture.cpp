#include "runfixture.h"

#include "browser/waits.h"

#include <QFile>

void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QUrl &url, std::ostream *out)
{
    *out << url.toString().toStdString();
}

namespace harvexa::test {

void RecordingUi::scrollcaption(const QString &text)
{
    scrollcaptions.append(text);
}

void RecordingUi::FlashCaption(const QString &text)
{
    flashes.append(text);
    PauseMs(50);
}

void RecordingUi::WaitForPageToLoad(const QString &message)
{
    waitMessages.append(message);
    if (!WaitForReady(m_engine, 10000)) {
        ADD_FAILURE() << "the page did not complete: " << m_engine.url().toString().toStdString();
        throw PageTimeout(QStringLiteral("page timeout"));
    }
}

void RecordingUi::setBusy(bool busy)
{
    ++busyCalls;
    busyShown = busy;
}

void RecordingUi::beforePageRead()
{
    busyAtPageRead.append(busyShown);
    CaptureUi::beforePageRead();
}

void RecordingUi::templateError(int record, const QString &cause)
{
    templateErrors.append(QStringLiteral("%1: %2").arg(record).arg(cause));
}

void RecordingUi::pageCaptured(int pageNumber, const QUrl &address, const CaptureTally &)
{
    pages.append(address);
    if (onPageCaptured)
        onPageCaptured(pageNumber);
}

void RecordingUi::clear()
{
    for (QStringList *list : {&scrollcaptions, &flashes, &waitMessages, &messages, &debugLines,
                              &nextPageAddresses, &templateErrors})
        list->clear();
    captureEnabled.clear();
    pages.clear();
    busyCalls = 0;
    busyShown = false;
    busyAtPageRead.clear();
    titleRestores = 0;
}

QStringList RecordingUi::flashesStartingWith(const QString &prefix) const
{
    QStringList out;
    for (const QString &text : flashes) {
        if (text.startsWith(prefix))
            out.append(text);
    }
    return out;
}

QUrl RunTest::fixturePage(const QString &name)
{
    return QUrl::fromLocalFile(QStringLiteral(HARVEXA_RUN_PAGES "/") + name);
}

QUrl RunTest::examplePage(const QString &name)
{
    return QUrl::fromLocalFile(QStringLiteral(HARVEXA_EXAMPLES "/site/") + name);
}

QString RunTest::exampleTemplate()
{
    return QStringLiteral(HARVEXA_EXAMPLES "/directory.qxt");
}

QUrl RunTest::writePage(const QString &name, const QString &body)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    const QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>%1</body></html>").arg(body);
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0)
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return QUrl::fromLocalFile(path);
}

void RunTest::load(const QUrl &url)
{
    m_engine.navigate(url);
    ASSERT_TRUE(WaitForReady(m_engine, LoadTimeoutMs)) << url.toString().toStdString();
}

void RunTest::useNameTemplate(const QString &pattern, const QString &type, const QString &tagName)
{
    FieldSpec name;
    name.Label = QStringLiteral("H3name");
    m_state = TemplateState();
    m_state.FieldCount = 1;
    m_state.Fields = {name};
    m_state.NextPage.Pattern = pattern;
    m_state.NextPage.Type = type;
    m_state.NextPage.TagName = tagName;
    m_state.FileName = QStringLiteral("names.qxt");
}

void RunTest::useExampleTemplate()
{
    OpenCurrentQXTini(exampleTemplate(), m_state);
    m_state.FileName = exampleTemplate();
}

QStringList RunTest::rowTexts() const
{
    QStringList out;
    for (int i = 0; i < m_rows.rowCount(); ++i)
        out.append(m_rows.rowText(i));
    return out;
}

} // namespace harvexa::test
