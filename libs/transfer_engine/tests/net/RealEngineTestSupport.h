// What the tests of the real transports share: a fixture that starts the
// engine under the loopback rule in a folder of the test's own, generated file
// contents, whole files read and written, and a task's failure code asked as
// the kernel asks it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transfer_engine.h"

namespace te_test {

inline std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The engine started with TE_LOOPBACK_ONLY set (once per process), a fresh
// folder <temp>/<prefix>-<pid>-<test> for the test, and the tasks the test
// made deleted after it.
class RealEngineTest : public ::testing::Test {
protected:
    explicit RealEngineTest(std::string prefix) : m_prefix(std::move(prefix)) {}
    void SetUp() override {
        ::setenv("TE_LOOPBACK_ONLY", "1", 1);
        const te_proxy_record config{};
        const te_result initialised = init_u(&config);
        ASSERT_TRUE(initialised == TE_OK || initialised == TE_ERROR_REFUSED);
        m_folder = std::filesystem::temp_directory_path() /
                   (m_prefix + "-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        for (te_task_id task : m_tasks) (void)delete_task(task);
        std::filesystem::remove_all(m_folder);
    }

    std::filesystem::path m_folder;
    std::vector<te_task_id> m_tasks;

private:
    const std::string m_prefix;
};

// size bytes drawn from a generator seeded with seed.
inline std::string Generated(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = char(random());
    return bytes;
}

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The task's failure code through the engine's failure-detail request.
inline uint32_t FailureCode(te_task_id task) {
    te_handle handle = TE_NO_HANDLE;
    EXPECT_EQ(submit_get_failure_detail_opt(task, &handle), TE_OK);
    uint32_t code = 0;
    while (query_get_failure_detail_result(handle, &code) == TE_RESULT_PENDING) {
    }
    EXPECT_EQ(release_opt_result(handle), TE_OK);
    return code;
}

}  // namespace te_test
