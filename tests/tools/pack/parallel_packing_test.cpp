// Several disks packed at once: the number of workers, and a build that gives the same
// program whatever their number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/datafile_maker.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "tools/pack/builder.h"
#include "tools/pack/parallel_packing.h"

namespace {

using testsupport::Prose;
using testsupport::ReadFile;

class ParallelPacking : public testing::Test {
 protected:
  testsupport::TempDir dir_{"packing"};
};

TEST(PackingWorkers, CappedByTheJobsAndTheLimit) {
  EXPECT_EQ(pack::PackingWorkers(4, 2), 2);
  EXPECT_EQ(pack::PackingWorkers(4, 0), 1);
  EXPECT_EQ(pack::PackingWorkers(100, 15), pack::kMaxPackingWorkers);
  EXPECT_EQ(pack::PackingWorkers(3, 15), 3);
  EXPECT_GE(pack::PackingWorkers(0, 15), 1);
}

// The same description gives the same program with one worker or many; a failure is
// that of the first disk that fails, whatever the workers.
TEST_F(ParallelPacking, ParallelBuildsMatchTheSerialOneAndReportTheFirstFailure) {
  std::string description = "ExeName = \"PAR\"\n";
  for (int i = 1; i <= 6; ++i) {
    dir_.WriteFile("d" + std::to_string(i) + "/F.TXT", Prose(static_cast<unsigned>(i), 3000));
    description += "[[Disk]]\nFileName = \"DISK" + std::to_string(i) + ".EXE\"\nFiles = \"d" +
                   std::to_string(i) + "\"\n";
  }
  pack::BuildOptions options;
  options.description = dir_.WriteFile("par.toml", description);
  options.runtime = testsupport::RuntimePath();
  options.stub = testsupport::StubPath();
  std::string error;
  for (int jobs : {1, 3, 6}) {
    options.jobs = jobs;
    options.output = dir_ / ("PAR" + std::to_string(jobs) + ".EXE");
    ASSERT_TRUE(pack::BuildProgram(options, error)) << error;
  }
  EXPECT_EQ(ReadFile(dir_ / "PAR1.EXE"), ReadFile(dir_ / "PAR3.EXE"));
  EXPECT_EQ(ReadFile(dir_ / "PAR1.EXE"), ReadFile(dir_ / "PAR6.EXE"));

  // Disks 2 and 5 cannot be packed (their directories are gone): every worker count
  // reports disk 2.
  std::vector<pack::PackJob> jobs;
  for (int i = 1; i <= 6; ++i)
    jobs.push_back({i, dir_ / ("d" + std::to_string(i)), dir_ / ("job" + std::to_string(i))});
  jobs[1].files = dir_ / "missing2";
  jobs[4].files = dir_ / "missing5";
  for (int workers : {1, 2, 6}) {
    SCOPED_TRACE(workers);
    EXPECT_FALSE(pack::PackAll(testsupport::StubPath(), jobs, workers, error));
    EXPECT_EQ(error.rfind("Disk 2: " + (dir_ / "missing2"), 0), 0u) << error;
  }
}

}  // namespace
