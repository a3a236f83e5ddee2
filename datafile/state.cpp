// The data file module's process-wide state: the loaded description, the disk records,
// which payload files exist, and the work directory.
#include "datafile/datafile.h"

namespace datafile {

records::DescriptionHeader Description{};
records::ShipperTexts ShipperTexts;
std::array<std::unique_ptr<records::DiskRecord>, records::kMaxDisks + 1> DiskTable;
std::array<bool, records::kMaxDisks + 1> PayloadWritten{};
std::string WorkDir;

}  // namespace datafile
