// What the tests of the real transports share: generated file contents, whole
// files read and written, and a task's failure code asked as the kernel asks it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "transfer_engine.h"

namespace te_test {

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
