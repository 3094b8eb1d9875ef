// A PO catalogue of the translation manager, read from its file and looked
// up entry by entry.
#include <memory>

#include "framework/po_catalogue.h"
#include "fuzz_target.h"
#include "support/common/test_system.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    // The catalogue is a plain host file: the host system object must be set.
    static test::ScopedTestSystem system;
    system.system().messages.clear();
    const std::filesystem::path file = scratchFile("de_DE.po", input);
    Common::PlainPoMessageList messages;
    const std::unique_ptr<Common::PlainPoMessageEntryList> catalogue(
        Common::parsePoFile(file.c_str(), messages));
    if (!catalogue) return;
    catalogue->languageName();
    for (int i = 0; i < catalogue->size(); ++i) catalogue->entry(i);
    for (int i = 0; i < messages.size(); ++i) messages.findIndex(messages[i]);
}

std::vector<Bytes> seeds() {
    return {bytesOf("msgid \"\"\nmsgstr \"\"\n\"Language: Deutsch\\n\"\n\"X-Language-name: Deutsch\\n\"\n"
                    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n#: a.cpp:1\nmsgid \"Open\"\nmsgstr \"\\303\\226ffnen\"\n\n"
                    "msgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"Auf\"\n\nmsgid \"Two \"\n\"lines\"\nmsgstr \"Zwei \\\"Zeilen\\\"\\n\"\n"),
            bytesOf("#, fuzzy\nmsgid \"x\"\nmsgstr \"\"\nmsgid \"unterminated\nmsgstr \"y\n")};
}

const Registration registered({"po_catalogue", run, seeds, 64 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
