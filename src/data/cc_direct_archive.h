// A CC archive opened by name through the process-wide search set and read
// member by member straight from it, optionally with a name prefix
// ("prefix|member") and with encoded member contents. Nothing in the program
// reads installed data this way (the checked archives do); it serves tools
// and tests that want the plain format. Failures end the program through
// `error`, as the core library's archives do.
#pragma once

#include "common/path.h"
#include "common/str.h"
#include "data/cc_archive.h"

namespace KV::Shared::Vorn {

class CCArchive : public BaseCCArchive {
public:
    CCArchive(const Common::Path& filename, const Common::String& prefix, bool encoded);
    CCArchive(const Common::Path& filename, bool encoded);
    ~CCArchive() override;

    Common::SeekableReadStream* createReadStreamForMember(const Common::Path& path) const override;
    bool getHeaderEntry(const Common::Path& resourceName, CCEntry& ccEntry) const override;
    using BaseCCArchive::getHeaderEntry;

private:
    void loadIndexChecked();

    Common::Path _filename;
    Common::String _prefix;
    bool _encoded;
};

}  // namespace KV::Shared::Vorn
