#pragma once
// What a headless command line asks for, once read and checked.

#include "http/engines.h"
#include "multirun/shards.h"
#include "output/outputwriter.h"
#include "values/recordcleaner.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace harvexa {

struct BatchOptions
{
    QString templatePath;
    QString pageTextUrl;
    QString proposeUrl;
    bool force = false;
    QString output;
    QString url;
    QString urlsFile;
    int jobs = 1;
    bool isolateSites = false;
    int perHost = 2;
    int delayMs = 0;
    int pagePauseMs = 50;
    QString userAgent;
    QString format;
    std::optional<Shard> shard;
    bool noAuto = false;
    int maxPages = 0;
    int timeoutMs = 60'000;
    int settleMs = 0;
    EngineChoice engine = EngineChoice::Browser;
    int recheckEvery = 10;
    bool resume = false;
    bool restart = false;
    CleanOptions clean;
    OutputOptions writing; // --csv-safe, --header, the table name
    // --check
    QString checkTemplate;
    QString pageTextFile;
    int detailSample = 3; // --check: the records whose detail pages are read
    bool json = false;
};

// A start address and the line of the list it stands on.
struct ListedAddress
{
    int line = 0;
    QUrl url;
};

} // namespace harvexa
