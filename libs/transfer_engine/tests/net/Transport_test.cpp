// The real transport through the engine's own functions, against a server of
// the test's own on 127.0.0.1. This binary never calls a te_ctl_* function:
// one would put the process on the stand-in.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "../../src/Pieces.h"
#include "../../src/RangeRecord.h"
#include "LoopbackFtpServer.h"
#include "LoopbackHttpServer.h"
#include "LoopbackProxy.h"
#include "LoopbackTls.h"
#include "RealEngineTestSupport.h"
#include "transfer_engine.h"

extern char** environ;

namespace te_test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kBlock = te::Pieces::kBlockBytes;

std::string Bytes(size_t size) { return Generated(size, uint32_t(size)); }

class TransportTest : public RealEngineTest {
protected:
    TransportTest() : RealEngineTest("te-transport") {}

    // A task of url saved as name in the test's folder, or in the one given.
    te_task_id Create(const std::string& url, const std::string& name = "file.bin",
                      bool continued = false, const fs::path* in = nullptr) {
        const std::u16string wideUrl = Wide(url), folder = Wide((in ? *in : m_folder).string()),
                             wideName = Wide(name);
        te_task_id task = TE_NO_ENGINE_TASK;
        EXPECT_EQ((continued ? create_continued_task_u : create_new_task_u)(
                      wideUrl.data(), uint32_t(wideUrl.size()), 65001, nullptr, 0, 65001, nullptr,
                      0, folder.data(), uint32_t(folder.size()), wideName.data(),
                      uint32_t(wideName.size()), &task),
                  TE_OK);
        m_tasks.push_back(task);
        return task;
    }

    static te_p2sp_task_info_ex Info(te_task_id task) {
        te_p2sp_task_info_ex info{};
        uint32_t tick = 0;
        EXPECT_EQ(query_p2sp_task_info_ex_u(task, &info, &tick), TE_OK);
        return info;
    }

    // Queries the task, as the kernel's refresh does, until done says so.
    template <class Done>
    static te_p2sp_task_info_ex WaitFor(te_task_id task, Done done) {
        te_p2sp_task_info_ex info = Info(task);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done(info) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            info = Info(task);
        }
        return info;
    }

    static te_p2sp_task_info_ex WaitForEnd(te_task_id task) {
        return WaitFor(task, [](const te_p2sp_task_info_ex& info) {
            return info.state == TE_TASK_STATE_COMPLETE || info.state == TE_TASK_STATE_FAILED;
        });
    }

    // The written ranges, asked as the kernel's channel information asks them.
    static std::vector<te_channel_entry> Blocks(te_task_id task) {
        te_block_list list{};
        EXPECT_EQ(query_downloaded_blocks(task, &list), TE_OK);
        std::vector<te_channel_entry> blocks(list.entries, list.entries + list.count);
        EXPECT_EQ(release_blocks_info(&list), TE_OK);
        return blocks;
    }

    // The task's information record as the kernel's refresh reads it: whether
    // the origin answers ranges, and the blocks it carries.
    static std::pair<uint32_t, std::vector<te_channel_entry>> Record(te_task_id task) {
        te_p2sp_task_info* info = nullptr;
        EXPECT_EQ(query_p2sp_task_info_set_u(task, nullptr, &info), TE_OK);
        if (!info) return {};
        std::vector<te_channel_entry> blocks(info->channel_entry_count);
        std::memcpy(blocks.data(), reinterpret_cast<const char*>(info) + info->channel_entry_offset,
                    blocks.size() * sizeof(te_channel_entry));
        const uint32_t ranges = info->origin_supports_ranges;
        EXPECT_EQ(release_p2sp_task_result_info_set_u(info), TE_OK);
        return {ranges, blocks};
    }
};

TEST_F(TransportTest, WritesTheServersBytesAndRenamesTheFinishedFile) {
    for (const size_t size : {size_t(300 * 1024 + 7), size_t(0)}) {
        SCOPED_TRACE(size);
        const std::string body = Bytes(size), name = "file" + std::to_string(size);
        LoopbackHttpServer server(body, Fault::kNone);
        const te_task_id task = Create(server.Url(), name);
        ASSERT_EQ(start_task(task), TE_OK);
        const te_p2sp_task_info_ex info = WaitForEnd(task);
        EXPECT_EQ(+info.state, TE_TASK_STATE_COMPLETE);
        EXPECT_EQ(+info.file_size, body.size());
        EXPECT_EQ(+info.received, body.size());
        EXPECT_TRUE(ReadAll(m_folder / name) == body) << "the file differs from the served bytes";
        EXPECT_FALSE(fs::exists(m_folder / (name + ".vd")));
        EXPECT_FALSE(fs::exists(m_folder / (name + ".vd.cfg")));
    }
}

TEST_F(TransportTest, AFinishedFileNeverReplacesOneOfTheSameName) {
    LoopbackHttpServer server(Bytes(1000), Fault::kNone);
    const te_task_id task = Create(server.Url());
    std::ofstream(m_folder / "file.bin") << "the user's";
    ASSERT_EQ(start_task(task), TE_OK);
    const te_p2sp_task_info_ex info = WaitForEnd(task);
    EXPECT_EQ(+info.state, TE_TASK_STATE_FAILED);
    EXPECT_EQ(ReadAll(m_folder / "file.bin"), "the user's");
    EXPECT_EQ(fs::file_size(m_folder / "file.bin.vd"), 1000u);
}

// After a stop the next start asks only for the bytes the data file lacks; a
// connection that breaks off resumes by itself the same way.
TEST_F(TransportTest, ResumesFromTheBytesTheDataFileHolds) {
    const std::string body = Bytes(200 * 1024);
    {
        LoopbackHttpServer server(body, Fault::kHoldFirst, 65536);
        const te_task_id task = Create(server.Url(), "held.bin");
        ASSERT_EQ(start_task(task), TE_OK);
        WaitFor(task, [](const te_p2sp_task_info_ex& info) { return info.received == 65536; });
        ASSERT_EQ(stop_task(task), TE_OK);
        EXPECT_EQ(+Info(task).state, TE_TASK_STATE_STOPPED);
        EXPECT_EQ(fs::file_size(m_folder / "held.bin.vd"), 65536u);
        ASSERT_EQ(start_task(task), TE_OK);
        EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_COMPLETE);
        EXPECT_TRUE(ReadAll(m_folder / "held.bin") == body)
            << "the file differs from the served bytes";
        EXPECT_EQ(server.Ranges(), (std::vector<std::string>{"", "65536-"}));
    }
    LoopbackHttpServer server(body, Fault::kResetFirst, 40000);
    const te_task_id task = Create(server.Url(), "reset.bin");
    ASSERT_EQ(start_task(task), TE_OK);
    EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_COMPLETE);
    EXPECT_TRUE(ReadAll(m_folder / "reset.bin") == body)
        << "the file differs from the served bytes";
    EXPECT_EQ(server.Ranges(), (std::vector<std::string>{"", "40000-"}));
}

// A server that answers ranges gets several connections, each writing its
// own part of the file; one that refuses them, a single one. A connection
// broken off resumes its own part.
TEST_F(TransportTest, SeveralConnectionsAssembleTheFileWhereTheServerAnswersRanges) {
    const std::string body = Bytes(6 * kBlock + 123);
    struct Case {
        Fault fault;
        size_t breaks;  // the request whose answer breaks off after 100,000 bytes
        bool several;
    } cases[] = {
        {Fault::kNone, 0, true},
        {Fault::kResetFirst, 2, true},
        {Fault::kNoRanges, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.fault));
        LoopbackHttpServer server(body, c.fault, 100000);
        server.BreakAnswer(c.breaks);
        server.Pace(std::chrono::microseconds(500));
        const std::string name = "several" + std::to_string(int(c.fault));
        const te_task_id task = Create(server.Url(), name);
        ASSERT_EQ(start_task(task), TE_OK);
        uint32_t mostInUse = 0;
        const te_p2sp_task_info_ex info = WaitFor(task, [&](const te_p2sp_task_info_ex& i) {
            mostInUse = std::max(mostInUse, i.using_resources);
            return i.state == TE_TASK_STATE_COMPLETE || i.state == TE_TASK_STATE_FAILED;
        });
        EXPECT_EQ(+info.state, TE_TASK_STATE_COMPLETE);
        EXPECT_EQ(+info.file_size, body.size());
        EXPECT_TRUE(ReadAll(m_folder / name) == body) << "the file differs from the served bytes";
        EXPECT_EQ(info.origin_supports_ranges, c.several ? 1u : 0u);
        EXPECT_EQ(Record(task).first, c.several ? 1u : 0u);
        EXPECT_EQ(mostInUse > 1, c.several) << mostInUse;
        EXPECT_EQ(server.Ranges().size() > 1, c.several);
        // Cutting a connection's part short for another wastes only what was
        // on its way.
        EXPECT_LE(server.Sent() - body.size(), 5 * 256 * 1024);
    }
}

// While it runs, and once stopped, a download shows the ranges its data file
// holds; started again it fetches only the others.
TEST_F(TransportTest, TheWrittenRangesShowAsBlocksAndAreNotFetchedAgain) {
    const std::string body = Bytes(8 * kBlock);
    LoopbackHttpServer server(body, Fault::kNone);
    server.Pace(std::chrono::microseconds(2000));
    const te_task_id task = Create(server.Url());
    ASSERT_EQ(set_original_url_thread_num(task, 3), TE_OK);
    ASSERT_EQ(start_task(task), TE_OK);
    WaitFor(task, [](const te_p2sp_task_info_ex& info) { return info.received >= 3 * kBlock; });
    EXPECT_GE(Blocks(task).size(), 2u) << "ranges apart, one per connection";
    ASSERT_EQ(stop_task(task), TE_OK);
    const uint64_t received = Info(task).received;
    const std::vector<te_channel_entry> blocks = Blocks(task);
    ASSERT_GE(blocks.size(), 2u);
    const std::string data = ReadAll(m_folder / "file.bin.vd");
    uint64_t total = 0;
    for (const te_channel_entry& b : blocks) {
        SCOPED_TRACE(b.begin);
        ASSERT_LT(b.begin, b.end);
        ASSERT_LE(b.end, data.size());
        EXPECT_TRUE(data.compare(b.begin, b.end - b.begin, body, b.begin, b.end - b.begin) == 0);
        total += b.end - b.begin;
    }
    EXPECT_EQ(total, received);
    const auto [ranges, carried] = Record(task);
    EXPECT_EQ(ranges, 1u);
    ASSERT_EQ(carried.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(carried[i].begin, blocks[i].begin);
        EXPECT_EQ(carried[i].end, blocks[i].end);
    }

    const size_t sentBefore = server.Sent();
    server.Pace(std::chrono::microseconds(0));
    ASSERT_EQ(start_task(task), TE_OK);
    EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_COMPLETE);
    EXPECT_TRUE(ReadAll(m_folder / "file.bin") == body) << "the file differs from the served bytes";
    // What was on its way when the connections stopped comes again.
    EXPECT_LE(sentBefore + (server.Sent() - sentBefore) - body.size(), 3 * 256 * 1024);
}

// A ranges record of this boot for a file of size bytes, the server's first
// validator, holding bytes 1000 to two blocks.
te::RangeRecord RecordOfThisBoot(uint64_t size) {
    te::RangeRecord record;
    record.size = size;
    record.validator = "etag:\"one\"";
    record.boot = te::CurrentBoot();
    record.written.Add(1000, 2 * kBlock);
    return record;
}

// The ranges record decides what a resume trusts: the ranges it names (the
// rest of the data file is not data), or, when it is damaged, nothing.
TEST_F(TransportTest, AResumeTrustsWhatTheRangesRecordSays) {
    const std::string body = Bytes(3 * kBlock);
    const te::RangeRecord record = RecordOfThisBoot(body.size());
    const std::string valid = te::FormatConfig("http://127.0.0.1/file.bin", record);
    struct Case {
        const char* name;
        std::string config;
        size_t fetched;  // bytes the server sends at least
        bool exactly;    // and at most
    } cases[] = {
        {"valid", valid, body.size() - (2 * kBlock - 1000), true},
        // A connection cut short for another may have had more on its way.
        {"damaged", valid.substr(0, valid.size() - 3), body.size(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server(body, Fault::kNone);
        std::string held = body;
        // What lies outside the record's ranges is not the file's.
        std::fill(held.begin(), held.begin() + 1000, 'x');
        std::fill(held.begin() + 2 * kBlock, held.end(), 'x');
        std::ofstream(m_folder / (std::string(c.name) + ".vd"), std::ios::binary) << held;
        std::ofstream(m_folder / (std::string(c.name) + ".vd.cfg"), std::ios::binary) << c.config;
        const te_task_id task = Create(server.Url(), c.name, true);
        ASSERT_EQ(start_task(task), TE_OK);
        EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_COMPLETE);
        EXPECT_TRUE(ReadAll(m_folder / c.name) == body) << "the file differs from the served bytes";
        EXPECT_GE(server.Sent(), c.fetched);
        if (c.exactly) {
            EXPECT_EQ(server.Sent(), c.fetched);
        }
    }
}

// A server that sends a byte at a time, with a pause after each, never stalls
// long enough to time out (30 s without a byte): the task keeps going to its end.
TEST_F(TransportTest, ASlowDripKeepsTheTaskGoing) {
    const std::string body = Bytes(300);
    LoopbackHttpServer server(body, Fault::kDrip);
    const te_task_id task = Create(server.Url());
    ASSERT_EQ(start_task(task), TE_OK);
    const te_p2sp_task_info_ex midway =
        WaitFor(task, [](const te_p2sp_task_info_ex& info) { return info.received >= 100; });
    EXPECT_EQ(+midway.state, TE_TASK_STATE_DOWNLOADING);
    EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_COMPLETE);
    EXPECT_TRUE(ReadAll(m_folder / "file.bin") == body) << "the file differs from the served bytes";
}

// The child half of the kill test: downloads TE_TEST_URL into TE_TEST_FOLDER
// until it is killed.
TEST_F(TransportTest, DISABLED_DownloadUntilKilled) {
    m_folder = std::getenv("TE_TEST_FOLDER");
    const te_task_id task = Create(std::getenv("TE_TEST_URL"), "killed.bin");
    ASSERT_EQ(set_original_url_thread_num(task, 4), TE_OK);
    ASSERT_EQ(start_task(task), TE_OK);
    WaitForEnd(task);
}

// Runs DISABLED_DownloadUntilKilled of url in a child process until done
// says so, then kills it with SIGKILL.
template <class Done>
void DownloadInAChildUntil(const std::string& url, const fs::path& folder, Done done) {
    ::setenv("TE_TEST_URL", url.c_str(), 1);
    ::setenv("TE_TEST_FOLDER", folder.c_str(), 1);
    std::string self = fs::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=TransportTest.DISABLED_DownloadUntilKilled";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::remove_all(fs::temp_directory_path() /
                   ("te-transport-" + std::to_string(child) + "-DISABLED_DownloadUntilKilled"));
}

// A process killed during a download leaves the bytes it wrote; a continued
// task in the next process asks only for the rest.
TEST_F(TransportTest, ResumesAfterTheProcessWasKilled) {
    const std::string body = Bytes(150 * 1024);
    LoopbackHttpServer server(body, Fault::kHoldFirst, 50000);
    const fs::path data = m_folder / "killed.bin.vd";
    DownloadInAChildUntil(server.Url(), m_folder,
                          [&] { return fs::exists(data) && fs::file_size(data) >= 50000; });
    ASSERT_EQ(fs::file_size(data), 50000u);

    const te_task_id task = Create(server.Url(), "killed.bin", true);
    ASSERT_EQ(start_task(task), TE_OK);
    EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_COMPLETE);
    EXPECT_TRUE(ReadAll(m_folder / "killed.bin") == body)
        << "the file differs from the served bytes";
    EXPECT_EQ(server.Ranges(), (std::vector<std::string>{"", "50000-"}));
}

// Killed while four connections write a file with holes between them, the
// next process fetches again at most a block per connection (what each had
// written since its last record, and what was on its way). The kernel may
// rewrite the configuration's URL meanwhile: the record stays.
TEST_F(TransportTest, AKilledDownloadOverRangesFetchesAtMostABlockPerConnectionAgain) {
    const std::string body = Bytes(12 * kBlock + 321);
    LoopbackHttpServer server(body, Fault::kNone);
    server.Pace(std::chrono::microseconds(2000));
    DownloadInAChildUntil(server.Url(), m_folder, [&] { return server.Sent() >= 5 * kBlock; });
    const size_t sentBefore = server.Sent();
    const size_t requestsBefore = server.Ranges().size();
    ASSERT_GT(requestsBefore, 1u) << "the download ran over several connections";
    const std::u16string path = Wide((m_folder / "killed.bin").string()), url = Wide(server.Url());
    ASSERT_EQ(update_datafile_u(path.data(), uint32_t(path.size()), url.data(),
                                uint32_t(url.size()), 65001, nullptr, 0, 65001),
              TE_OK);

    server.Pace(std::chrono::microseconds(0));
    const te_task_id task = Create(server.Url(), "killed.bin", true);
    ASSERT_EQ(set_original_url_thread_num(task, 4), TE_OK);
    ASSERT_EQ(start_task(task), TE_OK);
    EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_COMPLETE);
    EXPECT_TRUE(ReadAll(m_folder / "killed.bin") == body)
        << "the file differs from the served bytes";
    const size_t again = sentBefore + (server.Sent() - sentBefore) - body.size();
    EXPECT_LE(again, 4 * (kBlock + 256 * 1024)) << "bytes fetched twice";
    const std::vector<std::string> ranges = server.Ranges();
    for (size_t i = requestsBefore; i < ranges.size(); ++i)
        EXPECT_NE(ranges[i], "") << "a resumed request names its range";
}

// A new URL line for a running download stays in its ".vd.cfg" past the
// transfer's next record, and the record after it stays the transfer's: here
// the download restarted from the file's start (the server ignored the range),
// so the record it began with claims bytes the data file no longer holds.
TEST_F(TransportTest, ANewUrlLineForARunningDownloadKeepsItsRecord) {
    const std::string body = Bytes(3 * kBlock);
    const te::RangeRecord record = RecordOfThisBoot(body.size());
    std::string held = body;
    std::fill(held.begin(), held.begin() + 1000, 'x');
    std::fill(held.begin() + 2 * kBlock, held.end(), 'x');
    std::ofstream(m_folder / "moved.bin.vd", std::ios::binary) << held;
    std::ofstream(m_folder / "moved.bin.vd.cfg", std::ios::binary)
        << te::FormatConfig("http://127.0.0.1/old", record);
    {
        LoopbackHttpServer whole(body, Fault::kIgnoreRange);
        whole.Pace(std::chrono::microseconds(20000));
        const te_task_id task = Create(whole.Url(), "moved.bin", true);
        ASSERT_EQ(start_task(task), TE_OK);
        WaitFor(task, [](const te_p2sp_task_info_ex& info) {
            return info.state == TE_TASK_STATE_DOWNLOADING && info.received > 16384;
        });
        const std::u16string path = Wide((m_folder / "moved.bin").string()),
                             url = Wide(whole.Url());
        ASSERT_EQ(update_datafile_u(path.data(), uint32_t(path.size()), url.data(),
                                    uint32_t(url.size()), 65001, nullptr, 0, 65001),
                  TE_OK);
        ASSERT_EQ(stop_task(task), TE_OK);
        const uint64_t received = Info(task).received;
        ASSERT_LT(received, 2 * kBlock) << "stopped before the record's ranges";
        EXPECT_EQ(te::ParseConfig(ReadAll(m_folder / "moved.bin.vd.cfg")).urlLine, whole.Url());
    }
    LoopbackHttpServer server(body, Fault::kNone);
    const te_task_id task = Create(server.Url(), "moved.bin", true);
    ASSERT_EQ(start_task(task), TE_OK);
    EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_COMPLETE);
    EXPECT_TRUE(ReadAll(m_folder / "moved.bin") == body)
        << "the file differs from the served bytes";
}

// Over HTTPS with a certificate the engine is told to trust (TE_CA_BUNDLE);
// without it the same server is refused.
TEST_F(TransportTest, FetchesOverHttpsFromAServerItTrusts) {
    const std::string body = Bytes(70 * 1024);
    const std::string pem = (m_folder / "ca.pem").string();
    LoopbackTls tls(pem);
    LoopbackHttpServer server(body, Fault::kNone, 0, tls.Wrapper());
    ::unsetenv("TE_CA_BUNDLE");
    const te_task_id refused = Create(server.Url(), "refused.bin");
    ASSERT_EQ(start_task(refused), TE_OK);
    EXPECT_EQ(+WaitForEnd(refused).state, TE_TASK_STATE_FAILED);
    EXPECT_EQ(FailureCode(refused), TE_FAILURE_CONNECTION);

    ::setenv("TE_CA_BUNDLE", pem.c_str(), 1);
    const te_task_id task = Create(server.Url(), "secure.bin");
    ASSERT_EQ(start_task(task), TE_OK);
    EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_COMPLETE);
    EXPECT_TRUE(ReadAll(m_folder / "secure.bin") == body)
        << "the file differs from the served bytes";
    ::unsetenv("TE_CA_BUNDLE");
}

// Over FTP the same: a whole file, and a continued task's data file resumed
// with REST after its bytes.
TEST_F(TransportTest, FetchesOverFtpAndResumesWithRest) {
    const std::string body = Bytes(90 * 1024);
    LoopbackFtpServer server(body);
    const te_task_id whole = Create(server.Url(), "whole.bin");
    ASSERT_EQ(start_task(whole), TE_OK);
    EXPECT_EQ(+WaitForEnd(whole).state, TE_TASK_STATE_COMPLETE);
    EXPECT_TRUE(ReadAll(m_folder / "whole.bin") == body)
        << "the file differs from the served bytes";
    EXPECT_TRUE(server.Restarts().empty());

    std::ofstream(m_folder / "part.bin.vd", std::ios::binary) << body.substr(0, 30000);
    std::ofstream(m_folder / "part.bin.vd.cfg") << server.Url();
    const te_task_id part = Create(server.Url(), "part.bin", true);
    ASSERT_EQ(start_task(part), TE_OK);
    const te_p2sp_task_info_ex info = WaitForEnd(part);
    EXPECT_EQ(+info.state, TE_TASK_STATE_COMPLETE);
    EXPECT_EQ(+info.file_size, body.size());
    EXPECT_TRUE(ReadAll(m_folder / "part.bin") == body) << "the file differs from the served bytes";
    EXPECT_EQ(server.Restarts(), std::vector<std::string>{"30000"});
}

// A data file that holds every byte (its process was killed before the
// rename) completes on the server's 416 without fetching anything.
TEST_F(TransportTest, ADataFileHoldingEveryByteCompletesOnTheServersRefusal) {
    const std::string body = Bytes(20000);
    LoopbackHttpServer server(body, Fault::kNone);
    std::ofstream(m_folder / "done.bin.vd", std::ios::binary) << body;
    std::ofstream(m_folder / "done.bin.vd.cfg") << server.Url();
    const te_task_id task = Create(server.Url(), "done.bin", true);
    ASSERT_EQ(start_task(task), TE_OK);
    EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_COMPLETE);
    EXPECT_TRUE(ReadAll(m_folder / "done.bin") == body) << "the file differs from the served bytes";
    EXPECT_EQ(server.Ranges(), std::vector<std::string>{"20000-"});
}

// A server that sends more than it announced, or the whole file for a range
// (on the only connection, or on one of several), still leaves exactly the file.
TEST_F(TransportTest, TheFileHoldsTheAnnouncedBytesOnly) {
    const std::string body = Bytes(3 * kBlock + 7);
    for (const Fault fault : {Fault::kOverlong, Fault::kResetFirstThen200, Fault::kIgnoreRange}) {
        SCOPED_TRACE(int(fault));
        LoopbackHttpServer server(body, fault, 30000);
        const std::string name = "f" + std::to_string(int(fault));
        const te_task_id task = Create(server.Url(), name);
        ASSERT_EQ(start_task(task), TE_OK);
        const te_p2sp_task_info_ex info = WaitForEnd(task);
        EXPECT_EQ(+info.state, TE_TASK_STATE_COMPLETE);
        EXPECT_EQ(+info.file_size, body.size());
        EXPECT_TRUE(ReadAll(m_folder / name) == body) << "the file differs from the served bytes";
    }
}

// A file that changed on the server between two connections of one download
// is never pieced together from both.
TEST_F(TransportTest, AFileThatChangedOnTheServerFailsTheDownload) {
    const std::string body = Bytes(100 * 1024);
    for (const Fault fault : {Fault::kResetThenNewEtag, Fault::kResetThenLonger}) {
        SCOPED_TRACE(int(fault));
        LoopbackHttpServer server(body, fault, 30000);
        const std::string name = "changed" + std::to_string(int(fault));
        const te_task_id task = Create(server.Url(), name);
        ASSERT_EQ(start_task(task), TE_OK);
        EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_FAILED);
        EXPECT_EQ(FailureCode(task), TE_FAILURE_FILE_CHANGED);
        EXPECT_FALSE(fs::exists(m_folder / name));
        EXPECT_EQ(server.Ranges().size(), 2u);
    }
}

// A save folder on a small tmpfs (mounted where the test runs as root).
TEST_F(TransportTest, AFullDiskFailsTheTaskAndLeavesNoFinishedFile) {
    const fs::path full = m_folder / "full";
    fs::create_directories(full);
    if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount {
        const fs::path& path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{full};
    LoopbackHttpServer server(Bytes(1 << 20), Fault::kNone);
    const te_task_id task = Create(server.Url(), "big.bin", false, &full);
    ASSERT_EQ(start_task(task), TE_OK);
    EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_FAILED);
    EXPECT_EQ(FailureCode(task), TE_FAILURE_DISK_FULL);
    EXPECT_FALSE(fs::exists(full / "big.bin"));
    EXPECT_TRUE(fs::exists(full / "big.bin.vd"));
}

TEST_F(TransportTest, FailsWithTheCodeOfWhatWentWrong) {
    struct Case {
        Fault fault;
        const char* url;  // null: the server's own
        uint32_t code;
    } cases[] = {
        {Fault::kStatus404, nullptr, TE_FAILURE_SERVER_ANSWER},
        {Fault::kStatus500, nullptr, TE_FAILURE_SERVER_ANSWER},
        {Fault::kRedirectLoop, nullptr, TE_FAILURE_REDIRECT_LOOP},
        // A loopback address other than 127.0.0.1: refused before any connection.
        {Fault::kNone, "http://127.0.0.2:9/file.bin", TE_FAILURE_LOOPBACK_ONLY},
        // Nothing listens on port 9 of 127.0.0.1.
        {Fault::kNone, "http://127.0.0.1:9/file.bin", TE_FAILURE_CONNECTION},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        LoopbackHttpServer server("unused", c.fault);
        const std::string name = "case" + std::to_string(n++);
        const te_task_id task = Create(c.url ? c.url : server.Url(), name);
        ASSERT_EQ(start_task(task), TE_OK);
        const te_p2sp_task_info_ex info = WaitForEnd(task);
        EXPECT_EQ(+info.state, TE_TASK_STATE_FAILED);
        EXPECT_EQ(FailureCode(task), c.code);
        EXPECT_FALSE(fs::exists(m_folder / name));
        EXPECT_EQ(fs::file_size(m_folder / (name + ".vd")), 0u);
    }
}

// ---- What a task's requests carry: reference, cookie, headers, proxies, limits.

// A new task of url in folder with a reference URL; a null name lets the
// engine name the file.
te_task_id CreateFrom(const std::string& url, const fs::path& folder, const char* name,
                      const std::string& reference = "") {
    const std::u16string wideUrl = Wide(url), wideFolder = Wide(folder.string()),
                         wideReference = Wide(reference), wideName = Wide(name ? name : "");
    te_task_id task = TE_NO_ENGINE_TASK;
    EXPECT_EQ(create_new_task_u(wideUrl.data(), uint32_t(wideUrl.size()), 65001,
                                wideReference.data(), uint32_t(wideReference.size()), 65001,
                                nullptr, 0, wideFolder.data(), uint32_t(wideFolder.size()),
                                name ? wideName.data() : nullptr, uint32_t(wideName.size()), &task),
              TE_OK);
    return task;
}

te_proxy_record ProxyRecord(uint32_t type, const std::string& server, uint32_t port,
                            const std::string& user = "", const std::string& password = "") {
    te_proxy_record record{};
    record.type = type;
    auto put = [](const std::string& text, te_char* field, uint32_t* length) {
        *length = uint32_t(text.size());
        std::copy(text.begin(), text.end(), field);
    };
    put(server, record.server, &record.server_length);
    record.port = port;
    put(user, record.user, &record.user_length);
    put(password, record.password, &record.password_length);
    return record;
}

bool Carries(const std::string& request, const std::string& line) {
    return request.find("\r\n" + line + "\r\n") != std::string::npos;
}

// Every request of a task, a resumed one too, carries its reference URL,
// cookie and header lines; texts that would break their header line are
// refused at the engine's door and never reach a request.
TEST_F(TransportTest, EveryRequestCarriesTheTasksReferenceCookieAndHeaders) {
    const std::string body = Bytes(100 * 1024);
    LoopbackHttpServer server(body, Fault::kResetFirst, 30000);
    const te_task_id task =
        CreateFrom(server.Url(), m_folder, "file.bin", "http://127.0.0.1/page.html");
    m_tasks.push_back(task);
    const std::string cookie = "a=1; b=2", headers = "X-One: 1\r\nX-Two: two words";
    ASSERT_EQ(set_cookie(task, cookie.data(), uint32_t(cookie.size())), TE_OK);
    ASSERT_EQ(set_origin_request_header(task, headers.data(), uint32_t(headers.size())), TE_OK);
    for (const std::string bad :
         {"X-Evil: 1\r\n\r\nGET / HTTP/1.1", "X-Evil: 1\nX-More: 2", "X-Evil: 1\r"}) {
        EXPECT_EQ(set_origin_request_header(task, bad.data(), uint32_t(bad.size())),
                  TE_ERROR_GENERIC);
        EXPECT_EQ(set_cookie(task, bad.data(), uint32_t(bad.size())), TE_ERROR_GENERIC);
    }
    ASSERT_EQ(start_task(task), TE_OK);
    EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_COMPLETE);
    EXPECT_TRUE(ReadAll(m_folder / "file.bin") == body) << "the file differs from the served bytes";
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& request : requests) {
        SCOPED_TRACE(request);
        EXPECT_TRUE(Carries(request, "Referer: http://127.0.0.1/page.html"));
        EXPECT_TRUE(Carries(request, "Cookie: a=1; b=2"));
        EXPECT_TRUE(Carries(request, "X-One: 1"));
        EXPECT_TRUE(Carries(request, "X-Two: two words"));
        EXPECT_EQ(request.find("Evil"), std::string::npos);
    }

    // A task told not to send its reference sends none.
    LoopbackHttpServer quiet(body, Fault::kNone);
    const te_task_id unreferred =
        CreateFrom(quiet.Url(), m_folder, "quiet.bin", "http://127.0.0.1/page.html");
    m_tasks.push_back(unreferred);
    ASSERT_EQ(set_ref_send_strategy(unreferred, 0, 0), TE_OK);
    ASSERT_EQ(start_task(unreferred), TE_OK);
    EXPECT_EQ(+WaitForEnd(unreferred).state, TE_TASK_STATE_COMPLETE);
    ASSERT_EQ(quiet.Requests().size(), 1u);
    EXPECT_EQ(quiet.Requests()[0].find("Referer:"), std::string::npos);
}

// A redirect to another host carries the task's Referer and header lines but
// none of its credentials: no Cookie, Authorization or Proxy-Authorization.
TEST_F(TransportTest, ARedirectToAnotherHostCarriesNoCredentials) {
    const std::string body = Bytes(20 * 1024);
    LoopbackHttpServer other(body, Fault::kNone);
    LoopbackHttpServer first(body, Fault::kNone);
    std::string elsewhere = other.Url();
    elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "localhost");
    first.Redirect("/file.bin", elsewhere);
    const te_task_id task =
        CreateFrom(first.Url(), m_folder, "file.bin", "http://127.0.0.1/page.html");
    m_tasks.push_back(task);
    const std::string cookie = "a=1",
                      headers = "X-One: 1\r\nauthorization: Bearer s\r\nProxy-Authorization: p";
    ASSERT_EQ(set_cookie(task, cookie.data(), uint32_t(cookie.size())), TE_OK);
    ASSERT_EQ(set_origin_request_header(task, headers.data(), uint32_t(headers.size())), TE_OK);
    ASSERT_EQ(start_task(task), TE_OK);
    EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_COMPLETE);
    EXPECT_TRUE(ReadAll(m_folder / "file.bin") == body);
    ASSERT_EQ(first.Requests().size(), 1u);
    EXPECT_TRUE(Carries(first.Requests()[0], "Cookie: a=1"));
    EXPECT_TRUE(Carries(first.Requests()[0], "authorization: Bearer s"));
    ASSERT_FALSE(other.Requests().empty());
    for (const std::string& request : other.Requests()) {
        SCOPED_TRACE(request);
        EXPECT_TRUE(Carries(request, "Referer: http://127.0.0.1/page.html"));
        EXPECT_TRUE(Carries(request, "X-One: 1"));
        EXPECT_EQ(request.find("Cookie:"), std::string::npos);
        EXPECT_EQ(request.find("uthorization:"), std::string::npos);
    }
}

// A task the caller did not name takes the name the server gives the file
// (its Content-Disposition, else the last component of the URL that answered
// after redirects), cut to one component: the file stays in its folder.
TEST_F(TransportTest, TheServersNameNamesTheFileCutToOneComponent) {
    struct Case {
        const char* answerLines;
        const char* redirectTo;  // the file's path redirects here first
        const char* given;       // the caller's name, or null
        const char* name;
    } cases[] = {
        {"Content-Disposition: attachment; filename=\"../../evil.bin\"\r\n", nullptr, nullptr,
         "evil.bin"},
        {"Content-Disposition: attachment; filename=\"plain.bin\"; "
         "filename*=UTF-8''..%2F..%2Fwide%20name.bin\r\n",
         nullptr, nullptr, "wide name.bin"},
        {"", "/dir/..%2F..%2Fescape.bin", nullptr, "escape.bin"},
        {"Content-Disposition: attachment; filename=\"server.bin\"\r\n", nullptr, "mine.bin",
         "mine.bin"},
    };
    const std::string body = Bytes(5000);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const fs::path folder = m_folder / ("case" + std::to_string(n++)) / "save";
        fs::create_directories(folder);
        LoopbackHttpServer server(body, Fault::kNone);
        server.AnswerWith(c.answerLines);
        if (c.redirectTo) server.Redirect("/file.bin", c.redirectTo);
        const te_task_id task = CreateFrom(server.Url(), folder, c.given);
        m_tasks.push_back(task);
        ASSERT_EQ(start_task(task), TE_OK);
        const te_p2sp_task_info_ex info = WaitForEnd(task);
        EXPECT_EQ(+info.state, TE_TASK_STATE_COMPLETE);
        EXPECT_EQ(std::u16string(info.name, info.name_length), Wide(c.name));
        EXPECT_TRUE(ReadAll(folder / c.name) == body) << "the file differs from the served bytes";
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator(folder.parent_path()), {}), 2)
            << "a file was written beside the one downloaded";
    }
}

// A task's own limit holds its download to its rate (loosely: a lower bound
// on the time, which a loaded machine only lengthens).
// The server's name is taken only when both data files can move to it: a
// file of its ".vd.cfg" name already there keeps the task's own name.
TEST_F(TransportTest, TheServersNameIsRefusedWhenItsRecordsPlaceIsTaken) {
    const std::string body = Bytes(5000);
    const fs::path folder = m_folder / "save";
    fs::create_directories(folder);
    std::ofstream(folder / "served.bin.vd.cfg") << "not ours";
    LoopbackHttpServer server(body, Fault::kNone);
    server.AnswerWith("Content-Disposition: attachment; filename=\"served.bin\"\r\n");
    const te_task_id task = CreateFrom(server.Url(), folder, nullptr);
    m_tasks.push_back(task);
    ASSERT_EQ(start_task(task), TE_OK);
    const te_p2sp_task_info_ex info = WaitForEnd(task);
    EXPECT_EQ(+info.state, TE_TASK_STATE_COMPLETE);
    EXPECT_EQ(std::u16string(info.name, info.name_length), u"file.bin");
    EXPECT_TRUE(ReadAll(folder / "file.bin") == body) << "the file differs from the served bytes";
    EXPECT_EQ(ReadAll(folder / "served.bin.vd.cfg"), "not ours");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 2) << "a data file was left";
}

TEST_F(TransportTest, ATasksOwnLimitPacesItsDownload) {
    const std::string body = Bytes(400 * 1024);
    LoopbackHttpServer server(body, Fault::kNone);
    const te_task_id task = Create(server.Url());
    ASSERT_EQ(set_beyond_global_speed_limit(task, 200 * 1024), TE_OK);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(start_task(task), TE_OK);
    EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_COMPLETE);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    EXPECT_TRUE(ReadAll(m_folder / "file.bin") == body) << "the file differs from the served bytes";
}

// With one connection allowed engine-wide, a second task waits for the first
// one's connection to close before it opens its own.
TEST_F(TransportTest, TheEngineWideConnectionLimitHoldsTheNextTaskBack) {
    struct Unlimit {
        ~Unlimit() { (void)set_global_connection_limit(0); }
    } unlimit;
    const std::string body = Bytes(100 * 1024);
    LoopbackHttpServer held(body, Fault::kHoldFirst, 20000), next(body, Fault::kNone);
    ASSERT_EQ(set_global_connection_limit(1), TE_OK);
    const te_task_id first = Create(held.Url(), "first.bin");
    const te_task_id second = Create(next.Url(), "second.bin");
    ASSERT_EQ(start_task(first), TE_OK);
    WaitFor(first, [](const te_p2sp_task_info_ex& info) { return info.received == 20000; });
    ASSERT_EQ(start_task(second), TE_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(+Info(second).state, TE_TASK_STATE_CONNECTING);
    EXPECT_TRUE(next.Requests().empty());
    held.Release();
    EXPECT_EQ(+WaitForEnd(first).state, TE_TASK_STATE_COMPLETE);
    EXPECT_EQ(+WaitForEnd(second).state, TE_TASK_STATE_COMPLETE);
    EXPECT_EQ(next.Requests().size(), 1u);
}

// The download goes through the task's proxy for its protocol (or the hub
// proxy where the task has none), with the credentials the proxy asks for.
TEST_F(TransportTest, DownloadsGoThroughTheProxyTheKernelSet) {
    const std::string body = Bytes(64 * 1024);
    const std::string pem = (m_folder / "ca.pem").string();
    LoopbackTls tls(pem);
    LoopbackHttpServer plain(body, Fault::kNone), secure(body, Fault::kNone, 0, tls.Wrapper());
    LoopbackFtpServer ftp(body);
    LoopbackSocks5 socks("user", "secret");
    LoopbackHttpProxy http("user", "secret");
    struct Case {
        LoopbackProxyBase& proxy;
        uint32_t type;
        std::string url;
        uint32_t kind;
        bool hub;     // set as the hub proxy rather than the task's own
        int carried;  // connections the proxy carries
    } cases[] = {
        {socks, TE_PROXY_TYPE_SOCKS, plain.Url(), TE_PROXY_KIND_HTTP, false, 1},
        {http, TE_PROXY_TYPE_HTTP, plain.Url(), TE_PROXY_KIND_HTTP, false, 1},    // forwarded
        {http, TE_PROXY_TYPE_HTTP, secure.Url(), TE_PROXY_KIND_HTTPS, false, 1},  // CONNECT
        // FTP's control and data connections, each through a tunnel.
        {http, TE_PROXY_TYPE_HTTP, ftp.Url(), TE_PROXY_KIND_FTP, false, 2},
        {socks, TE_PROXY_TYPE_SOCKS, plain.Url(), TE_PROXY_KIND_HTTP, true, 1},
    };
    ::setenv("TE_CA_BUNDLE", pem.c_str(), 1);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string name = "proxied" + std::to_string(n++);
        const te_proxy_record proxy =
            ProxyRecord(c.type, "127.0.0.1", c.proxy.Port(), "user", "secret");
        const int carried = c.proxy.Carried();
        const te_task_id task = Create(c.url, name);
        ASSERT_EQ(c.hub ? set_hub_proxy_u(&proxy) : set_proxy_info_u(task, c.kind, &proxy), TE_OK);
        ASSERT_EQ(start_task(task), TE_OK);
        EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_COMPLETE);
        EXPECT_TRUE(ReadAll(m_folder / name) == body) << "the file differs from the served bytes";
        EXPECT_EQ(c.proxy.Carried(), carried + c.carried);
        const te_proxy_record none{};
        ASSERT_EQ(set_hub_proxy_u(&none), TE_OK);
    }
    ::unsetenv("TE_CA_BUNDLE");
}

// A proxy that cannot carry the download fails it with a code of its own, and
// the server sees no request.
TEST_F(TransportTest, AProxyThatCannotCarryTheDownloadFailsItWithItsCode) {
    LoopbackHttpServer server(Bytes(1000), Fault::kNone);
    LoopbackSocks5 socks("user", "secret");
    LoopbackHttpProxy http("user", "secret");
    struct Case {
        te_proxy_record proxy;
        uint32_t code;
    } cases[] = {
        {ProxyRecord(TE_PROXY_TYPE_SOCKS, "127.0.0.1", socks.Port(), "user", "wrong"),
         TE_FAILURE_PROXY_AUTH},
        {ProxyRecord(TE_PROXY_TYPE_HTTP, "127.0.0.1", http.Port(), "user", "wrong"),
         TE_FAILURE_PROXY_AUTH},
        {ProxyRecord(TE_PROXY_TYPE_HTTP, "127.0.0.1", http.Port()), TE_FAILURE_PROXY_AUTH},
        // The loopback rule holds for the proxy's own address.
        {ProxyRecord(TE_PROXY_TYPE_SOCKS, "127.0.0.2", socks.Port()), TE_FAILURE_LOOPBACK_ONLY},
        // Nothing listens on port 9.
        {ProxyRecord(TE_PROXY_TYPE_HTTP, "127.0.0.1", 9), TE_FAILURE_PROXY},
        // The transport has no FTP proxies.
        {ProxyRecord(TE_PROXY_TYPE_FTP, "127.0.0.1", http.Port()), TE_FAILURE_PROXY},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const te_task_id task = Create(server.Url(), "refused" + std::to_string(n++));
        ASSERT_EQ(set_proxy_info_u(task, TE_PROXY_KIND_HTTP, &c.proxy), TE_OK);
        ASSERT_EQ(start_task(task), TE_OK);
        EXPECT_EQ(+WaitForEnd(task).state, TE_TASK_STATE_FAILED);
        EXPECT_EQ(FailureCode(task), c.code);
    }
    EXPECT_EQ(socks.Refused() + http.Refused(), 3);
    EXPECT_EQ(socks.Carried() + http.Carried(), 0);
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace te_test
