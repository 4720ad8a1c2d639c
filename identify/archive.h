// The ZIP archive reader of --identify, a part of its own so that another
// archive format can sit beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace app::identify {

// A member read whole and checked, and a member or archive that cannot be
// read (name empty for the archive itself), with the reason.
using ZipMember = std::function<void(const std::string& name, const std::vector<uint8_t>& bytes)>;
using ZipFault = std::function<void(const std::string& name, const std::string& reason)>;

// "PK\3\4" or, for an empty archive, "PK\5\6" at the start.
bool isZip(const std::vector<uint8_t>& head);

// Each member of the ZIP archive at path in the archive's order, folders
// skipped: stored, deflated and bzip2 members up to kIdentifyMaxSize.
void readZip(const std::string& path, const ZipMember& take, const ZipFault& fault);
// The same of an archive held in memory.
void readZip(const std::vector<uint8_t>& bytes, const ZipMember& take, const ZipFault& fault);

// The reason given for a file or member over kIdentifyMaxSize.
std::string tooLarge(const char* after = "");

}  // namespace app::identify
