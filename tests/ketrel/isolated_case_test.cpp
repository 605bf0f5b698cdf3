// Every case of this program runs in a process of its own (isolated_case.h):
// a case that dies on a fault, and one that allocates without end, fail
// alone, the first naming its signal, the second at its address-space bound
// and well before the memory runs out, and the cases around them run to
// their end.

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <vector>

#include "isolated_case.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(Isolation, AFaultOrARunawayAllocationEndsItsOwnCaseAlone) {
    ketrel_case::Isolated([&] {
        const ostrel_test::ScratchDir scratch("ketrel_isolation");
        ::testing::TestPartResultArray failures;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            for (int k = 0; k < 5; ++k)
                ketrel_case::Isolated([&] {
                    if (k == 1) {
                        std::signal(SIGSEGV, SIG_DFL);  // past any handler a sanitizer installs
                        std::raise(SIGSEGV);
                    }
                    if (k == 3) {
                        // 64 MB at a time, kept, until an allocation fails.
                        std::vector<std::unique_ptr<char[]>> blocks;
                        for (;;) blocks.emplace_back(new char[64 << 20]);
                    }
                    std::ofstream(scratch.path() / ("case" + std::to_string(k))) << "ran";
                });
        }
        ASSERT_EQ(failures.size(), 2);
        const std::string died = failures.GetTestPartResult(0).message();
        EXPECT_NE(died.find("died on signal " + std::to_string(SIGSEGV)), std::string::npos) << died;
        const std::string bounded = failures.GetTestPartResult(1).message();
        EXPECT_NE(bounded.find("bounded to " + std::to_string(ketrel_case::kCaseMegabytes) + " MB"), std::string::npos)
            << bounded;
        for (int k : {0, 2, 4}) EXPECT_TRUE(fs::exists(scratch.path() / ("case" + std::to_string(k)))) << k;
        for (int k : {1, 3}) EXPECT_FALSE(fs::exists(scratch.path() / ("case" + std::to_string(k)))) << k;
    });
}

} // namespace
