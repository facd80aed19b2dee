#pragma once
// One batch capture, from the first page to the last line on stderr: a single
// start address is a list of one. The session owns the rows, the journal, the
// output's writer and the value cleaner; it checks the journal it resumes
// against the run's identity, runs the captures (MultiRun), prints a progress
// line per page, writes the output and says how the run ended.
//
//   HarvestSession session(options, loadedTemplate, addresses, identity, output, engines);
//   return session.run();   // the exit status
//
// What decides the journal's fate: it goes once every address ended normally
// and the output holds their rows; any other end (a signal, a failed page, a
// full disk) keeps it, and --resume goes on from it.

#include "batch/batchoptions.h"
#include "batch/outputguard.h"
#include "browser/htmlengine.h"
#include "journal/runidentity.h"
#include "template/templatestate.h"

#include <QList>

namespace harvexa {

class HarvestSession
{
public:
    // `single`: the addresses are one start address (--url or the template's),
    // reported without list tags and summary. `engines` makes the engine of
    // each address's run.
    HarvestSession(const BatchOptions &options, TemplateState state, QList<ListedAddress> addresses, bool single,
                   RunIdentity identity, GuardedOutput output, EngineFactory engines);

    int run();

private:
    const BatchOptions &m_options;
    TemplateState m_state;
    QList<ListedAddress> m_addresses;
    bool m_single;
    RunIdentity m_identity;
    GuardedOutput m_output;
    EngineFactory m_engines;
};

// The identity of a run of these options over these addresses: what decides its rows.
RunIdentity IdentityOfRun(const BatchOptions &options, const QByteArray &templateBytes, const TemplateState &state,
                          const QList<QUrl> &allAddresses, bool single);

} // namespace harvexa
