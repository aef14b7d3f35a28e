// Tests of what the engine's downloads write on disk: with links planted at a
// data folder, below it or under a file's name, and with the user's own files
// under the names a download finishes, every file outside stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Follows links, and answers an empty string for a file that cannot be opened, so a comparison
// with known bytes or a size also fails when the file is missing.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates an existing file in place, so the file keeps its device and inode. Tests rely on this
// when they fill a data file the engine has created: to the engine it is still the same file. A
// link under the name is followed.
void Write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Every entry below dir, links not followed: a file with its bytes, a link
// with its target, a folder marked.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    // The iterator does not descend into linked folders by default, so a link to a folder is
    // recorded as one entry and cannot lead the walk out of dir.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        // Has to be asked first: is_directory follows links, so a link to a folder would otherwise
        // be recorded as a folder and its target would be lost.
        if (entry.is_symlink()) {
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[name] = "folder";
        } else {
            entries[name] = Read(entry.path());
        }
    }
    return entries;
}

// One case's folders: a save folder and, beside it, a folder of the user's files
// that nothing the engine does may change. The torrent lies in the base.
struct Layout {
    // Makes the save folder but not Root, so a case that plants something inside Root creates that
    // folder itself. The user's files carry the same names as the downloaded ones, so that a write
    // through a planted link lands on one of them and changes its bytes.
    explicit Layout(fs::path at)
        : base(std::move(at)), save(base / "S"), root(save / "Root"), outside(base / "outside") {
        fs::create_directories(save);
        fs::create_directories(outside / "sub");
        Write(outside / "a.bin", "the user's a");
        Write(outside / "b.bin", "the user's b");
        Write(outside / "file.bin", "the user's file");
        Write(outside / "sub" / "b.bin", "the user's sub/b");
        // Taken last, once the user's files are all there. A test compares a new snapshot with
        // this one, which shows changed bytes as well as added or removed entries.
        before = Snapshot(outside);
    }
    // Ends in a slash, so a subfolder can be appended directly, as CreateBt does with Root/.
    std::u16string Save() const { return save.u16string() + u"/"; }

    // The order matters: members are initialised in the order of declaration, and save, root and
    // outside are all built from base or save.
    fs::path base, save, root, outside;
    std::map<std::string, std::string> before;
};

// Root/a.bin (5 bytes) and Root/sub/b.bin (6 bytes).
const std::string kTorrent =
    "d4:infod5:filesld6:lengthi5e4:pathl5:a.bineed6:lengthi6e4:pathl3:sub5:b.bineee"
    "4:name4:Root12:piece lengthi16384e6:pieces20:hhhhhhhhhhhhhhhhhhhhee";

class EngineDiskTest : public te_test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The random part keeps test processes that run at the same time out of each other's
        // folders.
        m_base = fs::temp_directory_path() / ("te-disk-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_base);
    }
    void TearDown() override {
        // Removes planted links themselves and does not follow them, so clearing one folder is
        // safe even where a link points elsewhere.
        fs::remove_all(m_base);
        EngineFixture::TearDown();
    }

    // A fresh numbered folder for each case, so that nothing planted or downloaded by one case is
    // found by the next.
    Layout NewLayout() { return Layout(m_base / std::to_string(m_layouts++)); }

    // Makes a BitTorrent task for both files of the torrent, with at.root as its data folder. The
    // torrent file sits in at.base, outside the save folder; continued chooses the call that takes
    // up an earlier download in place of the one that starts a new one.
    static te_result CreateBt(const Layout& at, bool continued, te_task_id* id) {
        const fs::path seedFile = at.base / "Root.torrent";
        // Written only when absent, so a test can put a torrent of its own under this name first
        // and still create the task through this method.
        if (!fs::exists(seedFile)) Write(seedFile, kTorrent);
        const std::u16string seed = seedFile.u16string();
        const std::u16string folder = at.Save() + u"Root/";
        const uint32_t selected[2] = {0, 1};
        const auto create = continued ? create_continued_bt_task_u : create_new_bt_task_u;
        return create(seed.data(), uint32_t(seed.size()), folder.data(), uint32_t(folder.size()), 2,
                      selected, 0, nullptr, id);
    }
    // With the default name the engine keeps the data in file.bin.vd and the configuration in
    // file.bin.vd.cfg inside the save folder until the task is finished, then uses file.bin. Tests
    // plant links and files under these three names.
    static te_result CreateP2sp(const Layout& at, te_task_id* id,
                                const std::u16string& name = u"file.bin") {
        const std::u16string url = u"http://host/file.bin", folder = at.Save();
        return create_new_task_u(url.data(), uint32_t(url.size()), 0xFFFFFFFF, nullptr, 0,
                                 0xFFFFFFFF, nullptr, 0, folder.data(), uint32_t(folder.size()),
                                 name.data(), uint32_t(name.size()), id);
    }
    // Asks through the same query that Download uses to bring bytes in, so on a running task with
    // a step set the call can itself move the progress on.
    static uint64_t Received(te_task_id id) {
        te_p2sp_task_info_ex info;
        uint32_t tick = 0;
        EXPECT_EQ(query_p2sp_task_info_ex_u(id, &info, &tick), TE_OK);
        return info.received;
    }
    // Starts the task and lets it receive step bytes per file.
    static void Download(te_task_id id, uint64_t step) {
        // The query at the end is what delivers the bytes, so the task must be started and its
        // step set before it. For the two-file torrent a step of 5 completes a.bin (5 bytes) and
        // leaves sub/b.bin (6 bytes) one byte short; 1 << 20 is more than either file needs and
        // completes both.
        ASSERT_EQ(start_task(id), TE_OK);
        te_ctl_set_task_progress_step(id, step);
        te_p2sp_task_info_ex info;
        uint32_t tick = 0;
        ASSERT_EQ(query_p2sp_task_info_ex_u(id, &info, &tick), TE_OK);
    }
    // Fetches the failure code through an asynchronous request: submit, poll at most eight times
    // while the answer is pending, release. A result still pending after that is reported as a
    // test failure. A code of 0 means that no failure was recorded.
    static uint32_t FailureCode(te_task_id id) {
        te_handle h = TE_NO_HANDLE;
        EXPECT_EQ(submit_get_failure_detail_opt(id, &h), TE_OK);
        uint32_t code = 0;
        te_result r = TE_RESULT_PENDING;
        for (int poll = 0; poll < 8 && r == TE_RESULT_PENDING; ++poll)
            r = query_get_failure_detail_result(h, &code);
        EXPECT_EQ(r, TE_OK);
        EXPECT_EQ(release_opt_result(h), TE_OK);
        return code;
    }

    fs::path m_base;
    int m_layouts = 0;
};

TEST_F(EngineDiskTest, ABtDownloadNeverWritesThroughALinkOrOverAFileItDidNotMake) {
    using Plant = std::function<void(const Layout&)>;
    // One row for each place a link or file can be planted. beforeCreation runs before the task is
    // made, afterCreation between its creation and its start. A null function plants nothing.
    struct Case {
        const char* name;
        Plant beforeCreation;
        Plant afterCreation;
        te_result created;
        int32_t state;  // once every byte came (0 when not created)
        uint32_t failure;
    } cases[] = {
        {"nothing planted", nullptr, nullptr, TE_OK, TE_TASK_STATE_COMPLETE, 0},
        {"the data folder is a link",
         [](const Layout& at) { fs::create_directory_symlink(at.outside, at.root); }, nullptr,
         TE_ERROR_PATH_TAKEN, 0, 0},
        {"a folder below it is a link",
         [](const Layout& at) {
             fs::create_directories(at.root);
             fs::create_directory_symlink(at.outside, at.root / "sub");
         },
         nullptr, TE_ERROR_PATH_TAKEN, 0, 0},
        {"a partial file is a dangling link",
         [](const Layout& at) {
             fs::create_directories(at.root);
             // The target does not exist, so a file opened for creation through this link would
             // appear as new.bin in the user's folder and show up in the snapshot.
             fs::create_symlink(at.outside / "new.bin", at.root / "a.bin.bt.vd");
         },
         nullptr, TE_ERROR_PATH_TAKEN, 0, 0},
        {"a finished file's name is a link",
         [](const Layout& at) {
             fs::create_directories(at.root);
             // Creation succeeds here because the finished name is not yet in use; the clash comes
             // up when a.bin is complete and has to take that name, so the task fails then.
             fs::create_symlink(at.outside / "a.bin", at.root / "a.bin");
         },
         nullptr, TE_OK, TE_TASK_STATE_FAILED, TE_FAILURE_PATH_TAKEN},
        {"a finished file's name holds the user's file",
         [](const Layout& at) {
             fs::create_directories(at.root);
             Write(at.root / "a.bin", "the user's own");
         },
         nullptr, TE_OK, TE_TASK_STATE_FAILED, TE_FAILURE_PATH_TAKEN},
        {"a folder below becomes a link during the download", nullptr,
         [](const Layout& at) {
             // Creation has already made sub with a partial file in it, so the folder must be
             // removed before a link can take its name. The link leads to a real folder that holds
             // a b.bin of the user's.
             fs::remove_all(at.root / "sub");
             fs::create_directory_symlink(at.outside / "sub", at.root / "sub");
         },
         TE_OK, TE_TASK_STATE_FAILED, TE_FAILURE_PATH_TAKEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout at = NewLayout();
        if (c.beforeCreation) c.beforeCreation(at);
        // Remembers what a.bin held before the download, read through a link if there is one. It
        // stays empty when the case planted no such file, and the later comparison is then
        // skipped.
        const std::string userOwn = fs::exists(at.root / "a.bin") ? Read(at.root / "a.bin") : "";
        te_task_id id = TE_NO_ENGINE_TASK;
        const te_result created = CreateBt(at, false, &id);
        EXPECT_EQ(created, c.created);
        // A refused creation must not leave a task behind, so the count is checked in place of the
        // download steps, which need a valid id.
        if (created != TE_OK) {
            EXPECT_EQ(te_ctl_task_count(), 0u);
        } else {
            if (c.afterCreation) c.afterCreation(at);
            Download(id, 1 << 20);
            EXPECT_EQ(te_ctl_task_state(id), c.state);
            EXPECT_EQ(FailureCode(id), c.failure);
            EXPECT_EQ(delete_task(id), TE_OK);
        }
        // Checked for each row, including those whose creation was refused, because a write
        // through a link could happen before the engine notices it.
        EXPECT_EQ(Snapshot(at.outside), at.before);
        if (!userOwn.empty()) {
            EXPECT_EQ(Read(at.root / "a.bin"), userOwn);
        }
        if (c.state == TE_TASK_STATE_COMPLETE) {
            EXPECT_EQ(Read(at.root / "a.bin").size(), 5u);
            EXPECT_EQ(Read(at.root / "sub" / "b.bin").size(), 6u);
        }
    }
}

TEST_F(EngineDiskTest, AContinuedBtDownloadFinishesAgainOverTheFileItMade) {
    const Layout at = NewLayout();
    te_task_id id = TE_NO_ENGINE_TASK;
    ASSERT_EQ(CreateBt(at, false, &id), TE_OK);
    // Deleting the task afterwards leaves its files in place, so the continued task finds a
    // finished a.bin and a partial sub/b.bin. Having a file under a finished name is not a failure
    // here, unlike in the test above, because this download made it.
    Download(id, 5);  // a.bin whole, sub/b.bin not yet
    ASSERT_EQ(Read(at.root / "a.bin").size(), 5u);
    ASSERT_EQ(delete_task(id), TE_OK);
    ASSERT_EQ(CreateBt(at, true, &id), TE_OK);
    Download(id, 1 << 20);
    EXPECT_EQ(te_ctl_task_state(id), TE_TASK_STATE_COMPLETE);
    EXPECT_EQ(Read(at.root / "sub" / "b.bin").size(), 6u);
    EXPECT_EQ(delete_task(id), TE_OK);
}

TEST_F(EngineDiskTest, P2spDataFilesAreNeverWrittenThroughALinkNorFinishedOverAFile) {
    struct Case {
        const char* name;
        std::function<void(const Layout&)> plant;
        te_result created;
        int32_t state;  // once complete (0 when not created)
        uint32_t failure;
    } cases[] = {
        {"the data file is a link",
         [](const Layout& at) {
             fs::create_symlink(at.outside / "a.bin", at.save / "file.bin.vd");
         },
         TE_ERROR_PATH_TAKEN, 0, 0},
        {"the data file is a second name of the user's file",
         [](const Layout& at) {
             // A hard link is an ordinary file to any check for symbolic links, yet writing to it
             // would change the user's a.bin, since both names share one inode. It has to be
             // refused all the same.
             fs::create_hard_link(at.outside / "a.bin", at.save / "file.bin.vd");
         },
         TE_ERROR_PATH_TAKEN, 0, 0},
        {"the configuration is a link",
         [](const Layout& at) {
             fs::create_symlink(at.outside / "b.bin", at.save / "file.bin.vd.cfg");
         },
         TE_ERROR_PATH_TAKEN, 0, 0},
        {"the finished name is a link",
         [](const Layout& at) {
             fs::create_symlink(at.outside / "file.bin", at.save / "file.bin");
         },
         TE_OK, TE_TASK_STATE_FAILED, TE_FAILURE_PATH_TAKEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout at = NewLayout();
        c.plant(at);
        te_task_id id = TE_NO_ENGINE_TASK;
        const te_result created = CreateP2sp(at, &id);
        EXPECT_EQ(created, c.created);
        if (created == TE_OK) {
            // Scripting the complete state makes the engine carry out the finishing step, in which
            // file.bin.vd is to become file.bin. With that name taken, the state read back is the
            // failed one and not the one just set.
            te_ctl_set_task_state(id, TE_TASK_STATE_COMPLETE);
            EXPECT_EQ(te_ctl_task_state(id), c.state);
            EXPECT_EQ(FailureCode(id), c.failure);
            EXPECT_TRUE(fs::exists(at.save / "file.bin.vd")) << "the data stays for a retry";
            EXPECT_EQ(delete_task(id), TE_OK);
        } else {
            EXPECT_EQ(te_ctl_task_count(), 0u);
        }
        // The planted links live in the save folder and the snapshot covers only the user's
        // folder, so it must be identical whether creation was refused or the task failed at its
        // end.
        EXPECT_EQ(Snapshot(at.outside), at.before);
    }
}

// A finished download holds as many bytes as it has, so the kernel can hash it;
// a file already longer keeps its bytes.
TEST_F(EngineDiskTest, AFinishedP2spFileHoldsTheDownloadsSize) {
    // written is what the data file holds when the task completes, size is the download's size and
    // expected the length of the finished file. For example, 3 bytes of 5000 are extended to 5000,
    // while 6 bytes with a size of 4 stay at 6.
    struct Case {
        const char* name;
        std::string written;
        uint64_t size;
        uintmax_t expected;
    } cases[] = {
        {"empty data file", "", 5000, 5000},
        {"data file written in part", "abc", 5000, 5000},
        {"data file longer than the size", "abcdef", 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout at = NewLayout();
        te_task_id id = TE_NO_ENGINE_TASK;
        ASSERT_EQ(CreateP2sp(at, &id), TE_OK);
        // Written after creation, because a data file that is already there makes the creation
        // fail. Truncating it in place keeps it the file that the engine made.
        Write(at.save / "file.bin.vd", c.written);
        te_ctl_set_task_progress(id, c.size, c.size, 0);
        te_ctl_set_task_state(id, TE_TASK_STATE_COMPLETE);
        EXPECT_EQ(te_ctl_task_state(id), TE_TASK_STATE_COMPLETE);
        ASSERT_TRUE(fs::exists(at.save / "file.bin"));
        EXPECT_EQ(fs::file_size(at.save / "file.bin"), c.expected);
        // The length alone would not show whether extending the file had damaged its start, so the
        // bytes written above are compared as well.
        EXPECT_EQ(Read(at.save / "file.bin").substr(0, c.written.size()), c.written);
        EXPECT_EQ(delete_task(id), TE_OK);
    }
}

TEST_F(EngineDiskTest, P2spRewritesAndFixedFoldersRefuseALinkAndKeepTheTask) {
    const Layout at = NewLayout();
    te_task_id id = TE_NO_ENGINE_TASK;
    ASSERT_EQ(CreateP2sp(at, &id), TE_OK);
    // The engine made this configuration itself during creation; swapping it for a link tests that
    // a later rewrite checks the name again and does not rely on the check made at creation.
    fs::remove(at.save / "file.bin.vd.cfg");
    fs::create_symlink(at.outside / "b.bin", at.save / "file.bin.vd.cfg");
    const std::u16string path = at.Save() + u"file.bin", url = u"http://host/other.bin";
    EXPECT_EQ(update_datafile_u(path.data(), uint32_t(path.size()), url.data(),
                                uint32_t(url.size()), 0xFFFFFFFF, nullptr, 0, 0xFFFFFFFF),
              TE_ERROR_PATH_TAKEN);

    // A pre-download fixed into a folder where its data file's name is a link.
    te_task_id pre = TE_NO_ENGINE_TASK;
    ASSERT_EQ(create_predownload_task_u(url.data(), uint32_t(url.size()), 0xFFFFFFFF, nullptr, 0,
                                        0xFFFFFFFF, &pre),
              TE_OK);
    const std::u16string kept = u"kept.bin";
    // Gives the pre-download a known name, so that the query after the refused fix can tell an
    // untouched task from one whose name was changed before the refusal.
    te_ctl_set_task_name(pre, kept.data(), uint32_t(kept.size()));
    fs::create_symlink(at.outside / "a.bin", at.save / "fixed.bin.vd");
    const std::u16string folder = at.Save(), name = u"fixed.bin";
    EXPECT_EQ(fix_pre_download_parameter_u(pre, nullptr, 0, folder.data(), uint32_t(folder.size()),
                                           1, name.data(), uint32_t(name.size())),
              TE_ERROR_PATH_TAKEN);
    te_p2sp_task_info_ex info;
    uint32_t tick = 0;
    ASSERT_EQ(query_p2sp_task_info_ex_u(pre, &info, &tick), TE_OK);
    EXPECT_EQ(std::u16string(info.name, info.name_length), kept) << "a refused fix keeps the name";
    EXPECT_EQ(Snapshot(at.outside), at.before);
    EXPECT_EQ(delete_task(id), TE_OK);
    EXPECT_EQ(delete_task(pre), TE_OK);
}

TEST_F(EngineDiskTest, EmuleAndMagnetFilesAreNeverWrittenThroughALinkNorOverAFile) {
    const std::u16string link = u"ed2k://|file|file.bin|15|0123456789ABCDEF0123456789ABCDEF|/";
    const std::u16string name = u"file.bin";
    // The data file of such a task is file.bin.emule.vd in the save folder. The folder string
    // lives until the call returns, which is all that the raw pointer passed here needs.
    const auto createEmule = [&](const Layout& at, te_task_id* id) {
        const std::u16string folder = at.Save();
        return create_new_emule_task_u(link.data(), uint32_t(link.size()), nullptr, 0,
                                       folder.data(), uint32_t(folder.size()), nullptr, 0,
                                       name.data(), uint32_t(name.size()), id);
    };
    {
        SCOPED_TRACE("the eD2k data file is a link");
        const Layout at = NewLayout();
        fs::create_symlink(at.outside / "a.bin", at.save / "file.bin.emule.vd");
        te_task_id id = TE_NO_ENGINE_TASK;
        EXPECT_EQ(createEmule(at, &id), TE_ERROR_PATH_TAKEN);
        EXPECT_EQ(te_ctl_task_count(), 0u);
        EXPECT_EQ(Snapshot(at.outside), at.before);
    }
    {
        SCOPED_TRACE("the eD2k data file is the user's or a stopped download's");
        const Layout at = NewLayout();
        // An ordinary file is refused just as a link is: the new task cannot tell the user's file
        // from data of a stopped download, so it takes neither.
        Write(at.save / "file.bin.emule.vd", "received so far");
        te_task_id id = TE_NO_ENGINE_TASK;
        EXPECT_EQ(createEmule(at, &id), TE_ERROR_PATH_TAKEN);
        EXPECT_EQ(te_ctl_task_count(), 0u);
        EXPECT_EQ(Read(at.save / "file.bin.emule.vd"), "received so far");
    }
    {
        SCOPED_TRACE("the eD2k finished name is the user's file");
        const Layout at = NewLayout();
        Write(at.save / "file.bin", "the user's own");
        te_task_id id = TE_NO_ENGINE_TASK;
        ASSERT_EQ(createEmule(at, &id), TE_OK);
        // The finished name is checked when the task completes, so creation above succeeds and the
        // failure shows here. The data file is then expected to remain under its own name.
        te_ctl_set_task_state(id, TE_TASK_STATE_COMPLETE);
        EXPECT_EQ(te_ctl_task_state(id), TE_TASK_STATE_FAILED);
        EXPECT_EQ(FailureCode(id), TE_FAILURE_PATH_TAKEN);
        EXPECT_EQ(Read(at.save / "file.bin"), "the user's own");
        EXPECT_TRUE(fs::exists(at.save / "file.bin.emule.vd"));
        EXPECT_EQ(delete_task(id), TE_OK);
    }
    {
        SCOPED_TRACE("the magnet task's torrent name is the user's file");
        const Layout at = NewLayout();
        Write(at.save / "file.bin", "the user's own");
        const std::string torrent = "d4:infod4:name1:xee";
        // Scripts the bytes that the magnet task delivers as its torrent file, so that completing
        // the task has something to write under the name given at creation.
        te_ctl_set_answer_bytes("create_magnet_task_u", torrent.data(), uint32_t(torrent.size()));
        const std::u16string url = u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
        const std::u16string folder = at.Save();
        te_task_id id = TE_NO_ENGINE_TASK;
        ASSERT_EQ(
            create_magnet_task_u(url.data(), uint32_t(url.size()), folder.data(),
                                 uint32_t(folder.size()), name.data(), uint32_t(name.size()), &id),
            TE_OK);
        te_ctl_set_task_state(id, TE_TASK_STATE_COMPLETE);
        EXPECT_EQ(te_ctl_task_state(id), TE_TASK_STATE_FAILED);
        EXPECT_EQ(FailureCode(id), TE_FAILURE_PATH_TAKEN);
        EXPECT_EQ(Read(at.save / "file.bin"), "the user's own");
        EXPECT_EQ(delete_task(id), TE_OK);
    }
}

// The engine knows its finished files by device and inode, not by name: a
// user's file put under a finished name later stays, and after a restart a
// continued download takes up the files it finished.
TEST_F(EngineDiskTest, ABtDownloadReplacesOnlyTheVeryFilesItFinished) {
    {
        SCOPED_TRACE("the user's file under a name the last download finished");
        const Layout at = NewLayout();
        te_task_id id = TE_NO_ENGINE_TASK;
        ASSERT_EQ(CreateBt(at, false, &id), TE_OK);
        Download(id, 1 << 20);
        ASSERT_EQ(te_ctl_task_state(id), TE_TASK_STATE_COMPLETE);
        ASSERT_EQ(delete_task(id), TE_OK);
        // The user's file is made under another name and then renamed over a.bin, which gives the
        // name a new inode. Writing to a.bin directly would keep the inode of the finished
        // download, and the engine would take the file for its own.
        Write(at.root / "mine", "the user's own");
        fs::rename(at.root / "mine", at.root / "a.bin");
        // Creation succeeds although a.bin exists, since only the partial names must be free at
        // that point. The clash comes when a.bin is finished.
        ASSERT_EQ(CreateBt(at, false, &id), TE_OK);
        Download(id, 1 << 20);
        EXPECT_EQ(te_ctl_task_state(id), TE_TASK_STATE_FAILED);
        EXPECT_EQ(FailureCode(id), TE_FAILURE_PATH_TAKEN);
        EXPECT_EQ(Received(id), 0u) << "the refused file's bytes are not counted";
        EXPECT_EQ(Read(at.root / "a.bin"), "the user's own");
        EXPECT_EQ(delete_task(id), TE_OK);
    }
    {
        SCOPED_TRACE("a download continued after a restart");
        const Layout at = NewLayout();
        te_task_id id = TE_NO_ENGINE_TASK;
        ASSERT_EQ(CreateBt(at, false, &id), TE_OK);
        Download(id, 5);  // a.bin whole, sub/b.bin not yet
        ASSERT_EQ(delete_task(id), TE_OK);
        // Stands for the restart: what the engine held in memory is gone, so the continued task
        // has to recognise a.bin as its own from what lies on disk.
        ASSERT_TRUE(te_test::ResetInitialised());
        ASSERT_EQ(CreateBt(at, true, &id), TE_OK);
        // Read before the task is started, so the 5 bytes are those of the finished a.bin taken up
        // at creation and not newly received ones.
        EXPECT_EQ(Received(id), 5u) << "a.bin is counted as received";
        Download(id, 1 << 20);
        EXPECT_EQ(te_ctl_task_state(id), TE_TASK_STATE_COMPLETE);
        EXPECT_EQ(FailureCode(id), 0u);
        EXPECT_EQ(Read(at.root / "sub" / "b.bin").size(), 6u);
        EXPECT_EQ(delete_task(id), TE_OK);
    }
}

// A refused creation leaves every file that was there as it was, and nothing
// of its own.
TEST_F(EngineDiskTest, ARefusedCreationTouchesNoFileItDidNotMake) {
    {
        SCOPED_TRACE("a BitTorrent partial file of the user's, after one the download made");
        const Layout at = NewLayout();
        fs::create_directories(at.root / "sub");
        // The taken name belongs to the second file, so the engine may already have made
        // a.bin.bt.vd for the first one when it meets it. The checks below require that file to be
        // gone again, along with the temporary record Root.bt.dat beside the torrent.
        Write(at.root / "sub" / "b.bin.bt.vd", "the user's own");
        te_task_id id = TE_NO_ENGINE_TASK;
        EXPECT_EQ(CreateBt(at, false, &id), TE_ERROR_PATH_TAKEN);
        EXPECT_EQ(te_ctl_task_count(), 0u);
        EXPECT_EQ(Read(at.root / "sub" / "b.bin.bt.vd"), "the user's own");
        EXPECT_FALSE(fs::exists(at.root / "a.bin.bt.vd"));
        EXPECT_FALSE(fs::exists(at.base / "Root.bt.dat"));
    }
    {
        SCOPED_TRACE("a file of the user's under the temporary record's name");
        for (const std::string own : {"the user's own", ""}) {
            const Layout at = NewLayout();
            // Root.bt.dat lies beside the torrent in the base folder, not in the data folder. When
            // this name is taken, the creation is refused and no partial file may remain in Root.
            Write(at.base / "Root.bt.dat", own);
            te_task_id id = TE_NO_ENGINE_TASK;
            EXPECT_EQ(CreateBt(at, false, &id), TE_ERROR_PATH_TAKEN);
            EXPECT_EQ(te_ctl_task_count(), 0u);
            EXPECT_EQ(Read(at.base / "Root.bt.dat"), own);
            EXPECT_FALSE(fs::exists(at.root / "a.bin.bt.vd"));
        }
    }
    {
        SCOPED_TRACE("a P2SP data file of the user's beside a taken configuration");
        const Layout at = NewLayout();
        // The data file and the configuration are both taken, one by a plain file and one by a
        // link. Whichever the engine meets first, undoing the creation must not remove the user's
        // data file.
        Write(at.save / "file.bin.vd", "the user's own");
        fs::create_symlink(at.outside / "b.bin", at.save / "file.bin.vd.cfg");
        te_task_id id = TE_NO_ENGINE_TASK;
        EXPECT_EQ(CreateP2sp(at, &id), TE_ERROR_PATH_TAKEN);
        EXPECT_EQ(Read(at.save / "file.bin.vd"), "the user's own");
        EXPECT_EQ(Snapshot(at.outside), at.before);
    }
    {
        SCOPED_TRACE("a second P2SP task over the first one's data");
        const Layout at = NewLayout();
        te_task_id first = TE_NO_ENGINE_TASK, second = TE_NO_ENGINE_TASK;
        ASSERT_EQ(CreateP2sp(at, &first), TE_OK);
        // Marks the first task's data, so that a second creation which truncated or replaced the
        // file would be noticed. The count of 1 below shows that the refusal also leaves the first
        // task in place.
        Write(at.save / "file.bin.vd", "received so far");
        EXPECT_EQ(CreateP2sp(at, &second), TE_ERROR_PATH_TAKEN);
        EXPECT_EQ(Read(at.save / "file.bin.vd"), "received so far");
        EXPECT_EQ(te_ctl_task_count(), 1u);
        EXPECT_EQ(delete_task(first), TE_OK);
    }
    {
        SCOPED_TRACE("a file where the save folder or one above it should be");
        const Layout at = NewLayout();
        Write(at.base / "plain", "the user's own");
        // In the first round the save folder itself is a plain file; in the second its parent is,
        // so the folder could not be created either. Both are answered as a taken path.
        for (const std::u16string folder : {u"plain", u"plain/below"}) {
            const std::u16string url = u"http://host/file.bin", name = u"file.bin";
            const std::u16string path = at.base.u16string() + u"/" + folder;
            te_task_id id = TE_NO_ENGINE_TASK;
            EXPECT_EQ(create_new_task_u(url.data(), uint32_t(url.size()), 0xFFFFFFFF, nullptr, 0,
                                        0xFFFFFFFF, nullptr, 0, path.data(), uint32_t(path.size()),
                                        name.data(), uint32_t(name.size()), &id),
                      TE_ERROR_PATH_TAKEN);
            EXPECT_EQ(te_ctl_task_count(), 0u);
        }
        EXPECT_EQ(Read(at.base / "plain"), "the user's own");
    }
    {
        SCOPED_TRACE("a stopped download's pair, or a data file of the user's, with no task on it");
        struct Case {
            const char* data;
            const char* config;  // null: no configuration file
        } cases[] = {{"received so far", "http://elsewhere/file.bin"}, {"the user's own", nullptr}};
        // The first case has both files of a stopped download, with a configuration that names
        // another address; the second has a data file alone. In the second the check also proves
        // that the refused creation left no configuration of its own.
        for (const Case& c : cases) {
            const Layout at = NewLayout();
            Write(at.save / "file.bin.vd", c.data);
            if (c.config) Write(at.save / "file.bin.vd.cfg", c.config);
            te_task_id id = TE_NO_ENGINE_TASK;
            EXPECT_EQ(CreateP2sp(at, &id), TE_ERROR_PATH_TAKEN);
            EXPECT_EQ(te_ctl_task_count(), 0u);
            EXPECT_EQ(Read(at.save / "file.bin.vd"), c.data);
            if (c.config) {
                EXPECT_EQ(Read(at.save / "file.bin.vd.cfg"), c.config);
            } else {
                EXPECT_FALSE(fs::exists(at.save / "file.bin.vd.cfg"));
            }
        }
    }
}

TEST_F(EngineDiskTest, ADataFileSwappedForALinkNeverFinishes) {
    const Layout at = NewLayout();
    te_task_id p2sp = TE_NO_ENGINE_TASK, emule = TE_NO_ENGINE_TASK;
    ASSERT_EQ(CreateP2sp(at, &p2sp), TE_OK);
    const std::u16string link = u"ed2k://|file|e.bin|15|0123456789ABCDEF0123456789ABCDEF|/";
    const std::u16string folder = at.Save(), name = u"e.bin";
    ASSERT_EQ(create_new_emule_task_u(link.data(), uint32_t(link.size()), nullptr, 0, folder.data(),
                                      uint32_t(folder.size()), nullptr, 0, name.data(),
                                      uint32_t(name.size()), &emule),
              TE_OK);
    // The swap comes after creation, so the checks made at that time have already passed. The
    // finishing step has to look at the data file again, or it would put a link to the user's
    // a.bin under the finished name.
    for (const char* data : {"file.bin.vd", "e.bin.emule.vd"}) {
        fs::remove(at.save / data);
        fs::create_symlink(at.outside / "a.bin", at.save / data);
    }
    for (const te_task_id id : {p2sp, emule}) {
        te_ctl_set_task_state(id, TE_TASK_STATE_COMPLETE);
        EXPECT_EQ(te_ctl_task_state(id), TE_TASK_STATE_FAILED);
        EXPECT_EQ(FailureCode(id), TE_FAILURE_PATH_TAKEN);
        EXPECT_EQ(delete_task(id), TE_OK);
    }
    // Asks about the entry itself without following it, so a link left under the finished name
    // would count as present even if its target were missing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(at.save / "file.bin")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(at.save / "e.bin")));
    EXPECT_EQ(Snapshot(at.outside), at.before);
}

// A P2SP name is one file name: a path in it would lead out of the save folder
// or through a link in it.
TEST_F(EngineDiskTest, P2spNamesThatAreNotOneComponentAreRefused) {
    const Layout at = NewLayout();
    // Gives the name lnk/file.bin a real way out of the save folder: without the link it would
    // fail merely because the folder is missing.
    fs::create_directory_symlink(at.outside, at.save / "lnk");
    // Covers the whole base folder, not just the user's files, because ../escape.bin would land
    // beside the save folder. It is taken after the link is planted, so the link belongs to the
    // expected state.
    const auto before = Snapshot(at.base);
    te_task_id id = TE_NO_ENGINE_TASK;
    // A step up, a path through a link, the parent folder itself, and a backslash, which is also
    // treated as a separator although it is an ordinary character in a Linux file name.
    for (const std::u16string name : {u"../escape.bin", u"lnk/file.bin", u"..", u"a\\b"}) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        EXPECT_EQ(CreateP2sp(at, &id, name), TE_ERROR_GENERIC);
        // The same names are tried through the second way a task gets one: a pre-download is
        // created without a name and receives it with the fix. The refusal leaves that task in
        // existence, so it has to be deleted in each round.
        te_task_id pre = TE_NO_ENGINE_TASK;
        const std::u16string url = u"http://host/file.bin", folder = at.Save();
        ASSERT_EQ(create_predownload_task_u(url.data(), uint32_t(url.size()), 0xFFFFFFFF, nullptr,
                                            0, 0xFFFFFFFF, &pre),
                  TE_OK);
        EXPECT_EQ(
            fix_pre_download_parameter_u(pre, nullptr, 0, folder.data(), uint32_t(folder.size()), 1,
                                         name.data(), uint32_t(name.size())),
            TE_ERROR_GENERIC);
        EXPECT_EQ(delete_task(pre), TE_OK);
    }
    EXPECT_EQ(te_ctl_task_count(), 0u);
    EXPECT_EQ(Snapshot(at.base), before);

    // Done after the comparison with before, since this creation adds files to the save folder.
    // The rest checks that renaming an existing task follows the same rule as naming a new one.
    ASSERT_EQ(CreateP2sp(at, &id), TE_OK);
    const std::u16string moved = u"lnk/moved.bin", up = u"../moved.bin";
    // This call signals its refusal with 0, while set_complete_file_name_u answers with an error
    // code, so the two expectations differ although both names are refused.
    EXPECT_EQ(set_file_name_u(id, moved.data(), uint32_t(moved.size())), 0);
    EXPECT_EQ(set_complete_file_name_u(id, up.data(), uint32_t(up.size())), TE_ERROR_GENERIC);
    EXPECT_TRUE(fs::exists(at.save / "file.bin.vd")) << "the data stays where it is";
    EXPECT_EQ(Snapshot(at.outside), at.before);
    EXPECT_FALSE(fs::exists(at.base / "moved.bin.vd"));
    EXPECT_EQ(delete_task(id), TE_OK);
}

TEST_F(EngineDiskTest, TheSameMagnetCanBeFetchedAgain) {
    const Layout at = NewLayout();
    const std::string torrent = "d4:infod4:name1:xee";
    te_ctl_set_answer_bytes("create_magnet_task_u", torrent.data(), uint32_t(torrent.size()));
    const std::u16string url = u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
    const std::u16string folder = at.Save(), name = u"hash.torrent";
    // In the second round hash.torrent is already there from the first. That must not fail the
    // task, in contrast to the magnet case above, where the name holds a file of the user's.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        te_task_id id = TE_NO_ENGINE_TASK;
        ASSERT_EQ(
            create_magnet_task_u(url.data(), uint32_t(url.size()), folder.data(),
                                 uint32_t(folder.size()), name.data(), uint32_t(name.size()), &id),
            TE_OK);
        te_ctl_set_task_state(id, TE_TASK_STATE_COMPLETE);
        EXPECT_EQ(te_ctl_task_state(id), TE_TASK_STATE_COMPLETE);
        EXPECT_EQ(Read(at.save / "hash.torrent"), torrent);
        EXPECT_EQ(delete_task(id), TE_OK);
    }
}

// A FIFO under a data file's name is refused without being opened: a reader
// waiting on it is never let go, and the engine never blocks on it.
TEST_F(EngineDiskTest, AFifoUnderADataFileNameIsRefusedWithoutBeingOpened) {
    using namespace std::chrono_literals;
    const Layout at = NewLayout();
    const fs::path fifo = at.save / "file.bin.vd";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening the FIFO for reading waits until a writer opens it.
    auto reader = std::async(std::launch::async, [&] { return std::ifstream(fifo).is_open(); });
    // Gives the reader time to reach its blocking open before the engine is asked to create the
    // task. The check with the 200 ms wait means something only if the reader is already waiting
    // on the FIFO by then.
    std::this_thread::sleep_for(50ms);
    // Runs on its own thread because an engine that opened the FIFO could block for good. This
    // thread can then give up after ten seconds, report it and unblock the call.
    auto created = std::async(std::launch::async, [&] {
        te_task_id id = TE_NO_ENGINE_TASK;
        return CreateP2sp(at, &id);
    });
    const bool answered = created.wait_for(10s) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the engine blocked on the FIFO";
    // A blocked engine is let go by a reader of its own.
    const int unblock = answered ? -1 : ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_EQ(created.get(), TE_ERROR_PATH_TAKEN);
    if (unblock >= 0) ::close(unblock);
    // A writer opening the FIFO would complete the reader's open, so a reader that is still
    // waiting shows that the engine did not open it for writing.
    EXPECT_EQ(reader.wait_for(200ms), std::future_status::timeout)
        << "the engine opened the FIFO for writing";
    // Lets the waiting reader go.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // With O_NONBLOCK the open fails at once if nobody is reading, so it cannot hang the test. The
    // reader has to be let go before the test ends, because the future of a std::async call waits
    // for its thread when it is destroyed.
    if (writer >= 0) ::close(writer);
    EXPECT_TRUE(reader.get());
    EXPECT_EQ(te_ctl_task_count(), 0u);
}

// The file records of a BitTorrent task's information for the given primitive
// indices, by index.
std::map<uint32_t, te_bt_file_info> FileRecords(te_task_id id,
                                                const std::vector<uint32_t>& indices) {
    // The request is one block of memory: the fixed header, then a table with one 4-byte offset
    // per file, then the file queries. For two indices the queries begin 8 bytes after the table
    // does.
    const size_t offsets = sizeof(te_bt_task_info_request), queries = offsets + 4 * indices.size();
    std::vector<uint8_t> block(queries + indices.size() * sizeof(te_bt_file_query));
    for (size_t i = 0; i < indices.size(); ++i) {
        // Offsets count from the start of the block, not from the table, so a query is found by
        // adding its table entry to the address of the request.
        const auto at = uint32_t(queries + i * sizeof(te_bt_file_query));
        const te_bt_file_query query{sizeof(te_bt_file_query), indices[i], 0xFFFFFFFF, 0xFFFFFFFF};
        // Copied byte by byte with memcpy, since the block is a plain byte buffer and nothing here
        // guarantees the alignment that a direct store would need.
        std::memcpy(block.data() + offsets + 4 * i, &at, 4);
        std::memcpy(block.data() + at, &query, sizeof query);
    }
    const te_bt_task_info_request request{
        36, 0xFFFFFFFF, 0xFFFFFFFF, uint32_t(indices.size()), uint32_t(offsets), 1, 1, 0};
    std::memcpy(block.data(), &request, sizeof request);
    std::map<uint32_t, te_bt_file_info> records;
    te_handle h = TE_NO_HANDLE;
    EXPECT_EQ(submit_get_bt_task_info_set_opt(
                  id, reinterpret_cast<const te_bt_task_info_request*>(block.data()), &h),
              TE_OK);
    te_bt_task_info* info = nullptr;
    te_result r = TE_RESULT_PENDING;
    for (int poll = 0; poll < 8 && r == TE_RESULT_PENDING; ++poll)
        r = query_get_bt_task_info_set_result(h, &info);
    // The handle is released whether or not a result arrived. The information record is given back
    // separately at the end, after its contents have been copied out.
    EXPECT_EQ(release_opt_result(h), TE_OK);
    if (r != TE_OK) {
        ADD_FAILURE() << "no task information: " << r;
        return records;
    }
    const auto* base = reinterpret_cast<const uint8_t*>(info);
    // The answer is laid out like the request: at file_record_offset lies a table of 4-byte
    // offsets, each counted from the start of the information record.
    for (uint32_t i = 0; i < info->file_record_count; ++i) {
        uint32_t at = 0;
        std::memcpy(&at, base + info->file_record_offset + 4 * i, 4);
        te_bt_file_info file;
        std::memcpy(&file, base + at, sizeof file);
        // In these records the header's tick field holds the file's index, which becomes the key.
        // Callers index the map with [], so a record that is missing turns into a zeroed one,
        // which CidOf reports as having no id; tests that need the records check the map's size.
        records[file.header.tick] = file;
    }
    EXPECT_EQ(release_bt_task_result_info_set(info), TE_OK);
    return records;
}

// Answers the 20 raw bytes of the digest and not hexadecimal text, so that it can be compared
// directly with the cid bytes in a record.
std::string Sha1(const std::string& bytes) {
    unsigned char digest[20];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr), 1);
    return std::string(reinterpret_cast<char*>(digest), length);
}

// The content id of a file's bytes: the whole file below 61440 bytes, else
// 20480 bytes at the start, at a third and at the end.
std::string ContentId(const std::string& bytes) {
    // The limit is three samples, 3 * 20480 = 61440, so from there on the samples cannot overlap;
    // at exactly 61440 bytes they adjoin and cover the whole file. For 100000 bytes they are bytes
    // 0 to 20479, 33333 to 53812 and 79520 to 99999.
    const size_t n = bytes.size(), sample = 20480;
    if (n < 61440) return Sha1(bytes);
    return Sha1(bytes.substr(0, sample) + bytes.substr(n / 3, sample) + bytes.substr(n - sample));
}

// A record's id, or "" when it carries none.
std::string CidOf(const te_bt_file_info& record) {
    // The length is given explicitly because the id is binary and may contain zero bytes, at which
    // a string built from the pointer alone would end.
    return record.cid_present ? std::string(reinterpret_cast<const char*>(record.cid), 20) : "";
}

// A file's record carries its content id once the file is whole on disk, read
// from what was written and kept: not while it is unfinished, still after the
// file is gone, and no more once a test sets the file anew.
TEST_F(EngineDiskTest, AWholeBtFileCarriesTheContentIdOfItsBytes) {
    const Layout at = NewLayout();
    // Root/a.bin (5 bytes, hashed whole) and Root/big.bin (100000 bytes, sampled).
    Write(at.base / "Root.torrent",
          "d4:infod5:filesld6:lengthi5e4:pathl5:a.bineed6:lengthi100000e4:pathl7:big.bineee"
          "4:name4:Root12:piece lengthi262144e6:pieces20:hhhhhhhhhhhhhhhhhhhhee");
    te_task_id id = TE_NO_ENGINE_TASK;
    ASSERT_EQ(CreateBt(at, false, &id), TE_OK);
    EXPECT_EQ(CidOf(FileRecords(id, {0, 1})[0]), "") << "nothing received yet";
    // Five bytes per file: a.bin is whole, big.bin has 5 of its 100000 bytes.
    Download(id, 5);
    // Asking for the records moves the progress on too, so the step is set to 0 to keep big.bin
    // unfinished while its record is examined.
    te_ctl_set_task_progress_step(id, 0);
    std::map<uint32_t, te_bt_file_info> records = FileRecords(id, {0, 1});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(+records[0].state, 2u);
    EXPECT_EQ(CidOf(records[0]), ContentId(Read(at.root / "a.bin")));
    EXPECT_EQ(CidOf(records[1]), "") << "big.bin is not whole";

    const std::string aId = CidOf(records[0]);
    // With the file gone, the same id in the next records can only come from what the engine kept.
    // Removing it does not stop the task from completing, since a.bin was already finished.
    fs::remove(at.root / "a.bin");
    te_ctl_set_task_progress_step(id, 1 << 20);
    // No separate download call is needed: this query takes the new step, which brings in the rest
    // of big.bin and completes the task before the records are read.
    records = FileRecords(id, {0, 1});
    EXPECT_EQ(te_ctl_task_state(id), TE_TASK_STATE_COMPLETE);
    EXPECT_EQ(CidOf(records[0]), aId) << "kept, not read again";
    const std::string big = Read(at.root / "big.bin");
    ASSERT_EQ(big.size(), 100000u);
    EXPECT_EQ(CidOf(records[1]), ContentId(big));
    // Confirms that the test itself can tell the two ways of hashing apart; if both gave the same
    // id, the check above would prove nothing about sampling.
    EXPECT_NE(CidOf(records[1]), Sha1(big)) << "sampled, not hashed whole";

    // Sets big.bin anew as a file that is no longer whole, although its bytes are still complete
    // on disk. The id that was kept for it must go with the old state.
    te_ctl_set_bt_file(id, 1, 1, 100000, 50000);
    EXPECT_EQ(CidOf(FileRecords(id, {1})[1]), "");
    EXPECT_EQ(delete_task(id), TE_OK);
}

// A task made again over files an earlier download finished reads their ids:
// a continued download the whole ones, a seeding task every one.
TEST_F(EngineDiskTest, ATaskMadeAgainReadsTheIdsOfTheWholeFiles) {
    const Layout at = NewLayout();
    te_task_id id = TE_NO_ENGINE_TASK;
    ASSERT_EQ(CreateBt(at, false, &id), TE_OK);
    Download(id, 5);  // a.bin whole, sub/b.bin not yet
    ASSERT_EQ(delete_task(id), TE_OK);
    ASSERT_EQ(CreateBt(at, true, &id), TE_OK);
    // Read without starting the new task, so the id of a.bin comes from the file that the earlier
    // task finished. The partial sub/b.bin gives none.
    std::map<uint32_t, te_bt_file_info> records = FileRecords(id, {0, 1});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(CidOf(records[0]), ContentId(Read(at.root / "a.bin")));
    EXPECT_EQ(CidOf(records[1]), "");
    Download(id, 1 << 20);
    ASSERT_EQ(te_ctl_task_state(id), TE_TASK_STATE_COMPLETE);
    ASSERT_EQ(delete_task(id), TE_OK);

    const std::u16string seed = (at.base / "Root.torrent").u16string();
    const std::u16string folder = at.Save() + u"Root/";
    const uint32_t selected[2] = {0, 1};
    // The seeding task is made by its own call and not through CreateBt, but with the same
    // torrent, folder and selection. It is not started, so the ids below are already there when
    // the task has been created.
    ASSERT_EQ(create_upload_bt_task_u(seed.data(), uint32_t(seed.size()), folder.data(),
                                      uint32_t(folder.size()), 2, selected, 0, nullptr, &id),
              TE_OK);
    records = FileRecords(id, {0, 1});
    EXPECT_EQ(CidOf(records[0]), ContentId(Read(at.root / "a.bin")));
    EXPECT_EQ(CidOf(records[1]), ContentId(Read(at.root / "sub" / "b.bin")));
    EXPECT_EQ(delete_task(id), TE_OK);
}

}  // namespace
