/*
 * Carries one torrent or magnet link from its start to its removal from the shared session. Start
 * builds the add parameters, either from a torrent file with its places and kept resume data or
 * from a magnet link, and hands them to BtSession. Afterwards the owner polls Status, which
 * translates libtorrent's state into the engine's and now and then saves resume data on the way.
 * Destroying the object saves once more and takes the torrent out of the session.
 */
#include "BtTransfer.h"

#include <libtorrent/announce_entry.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/entry.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>

#include "BtSession.h"
#include "DiskFolder.h"
#include "EnginePaths.h"
#include "platform/file/RegularFile.h"
#include "transfer_engine.h"

namespace te {

namespace {

constexpr size_t kMaxResumeBytes = 64u << 20;
// A running download saves its resume data at most this often.
constexpr auto kSaveInterval = std::chrono::seconds(5);

// The resume data kept for the torrent, when it is that torrent's.
std::optional<lt::add_torrent_params> ReadResume(const std::u16string& path,
                                                 const lt::info_hash_t& hashes) {
    const std::optional<std::string> bytes = os::ReadRegularFile(path, kMaxResumeBytes);
    if (!bytes) return std::nullopt;
    lt::error_code error;
    lt::add_torrent_params params =
        lt::read_resume_data(lt::span<const char>(bytes->data(), long(bytes->size())), error);
    // Resume data of another torrent would claim pieces this one does not have, so differing
    // hashes count as no resume data.
    if (error || params.info_hashes != hashes) return std::nullopt;
    return params;
}

// Failure is not reported: a torrent without resume data still starts, from the blank parameters
// TorrentParams falls back to.
void WriteResume(const std::u16string& path, const std::vector<char>& bytes) {
    const auto [parent, name] = SplitPath(path);
    DiskFolder folder;
    if (DiskFolder::Open(parent, &folder) != DiskResult::kDone) return;
    // A file of the name that is not a sole regular file is not ours: it stays.
    (void)folder.Replace(name, std::string_view(bytes.data(), bytes.size()));
}

// Comparing with the generic condition also matches the platform's own code for a full disk.
uint32_t FailureOf(const lt::error_code& error) {
    return error == boost::system::errc::no_space_on_device ? TE_FAILURE_DISK_FULL
                                                            : TE_FAILURE_DATA_FILE;
}

// The add parameters of a torrent file: its files at their places.
std::optional<lt::add_torrent_params> TorrentParams(const BtStart& start, uint32_t* failureCode) {
    lt::error_code error;
    auto info = std::make_shared<lt::torrent_info>(
        lt::span<const char>(start.torrent.data(), long(start.torrent.size())), error,
        lt::from_span);
    // Null when the torrent did not parse, which makes same false below without looking at its
    // files.
    const lt::file_storage* files = error ? nullptr : &info->files();
    // The places come from our own reading of the torrent: libtorrent's must
    // name the same files.
    bool same = files && files->num_files() == int(start.files.size());
    // Paths, priorities and later renames go by index alone, so the sizes must agree in order too;
    // otherwise one file's data could land under another's name.
    for (size_t i = 0; same && i < start.files.size(); ++i)
        same = uint64_t(files->file_size(lt::file_index_t(int(i)))) == start.files[i].size;
    if (!same) {
        *failureCode = TE_FAILURE_DATA_FILE;
        return std::nullopt;
    }
    // Resume data brings back what was already fetched. Whatever the task decides itself
    // (trackers, places, selection) is overwritten below, so an older run's choices do not return.
    lt::add_torrent_params params =
        ReadResume(start.resumePath, info->info_hashes()).value_or(lt::add_torrent_params{});
    std::vector<std::string> trackers = start.trackers;
    for (const lt::announce_entry& entry : info->trackers()) trackers.push_back(entry.url);
    // Taken out of the torrent so that its trackers reach the session only through
    // AllowedTrackers.
    info->clear_trackers();
    if (BtLoopbackOnly()) info->set_web_seeds({});
    params.trackers = AllowedTrackers(std::move(trackers));
    // Tiers match trackers by position, and the list they belonged to has just been replaced.
    params.tracker_tiers.clear();
    params.url_seeds.clear();
    params.ti = std::move(info);
    params.renamed_files.clear();
    // Everything starts as not wanted and the wanted files are then raised: of three files with
    // only index 1 wanted, the priorities become 0, 4, 0. Unwanted files still get their paths.
    params.file_priorities.assign(start.files.size(), lt::dont_download);
    for (size_t i = 0; i < start.files.size(); ++i) {
        params.renamed_files[lt::file_index_t(int(i))] = start.files[i].path;
        if (start.files[i].wanted) params.file_priorities[i] = lt::default_priority;
    }
    // Whole files without resume data are seeded as they are: each piece is
    // checked the first time a peer asks for it.
    if (start.seeding && params.have_pieces.empty()) params.flags |= lt::torrent_flags::seed_mode;
    return params;
}

}  // namespace

std::unique_ptr<BtTransfer> BtTransfer::Start(const BtStart& start, uint32_t* failureCode) {
    std::optional<lt::add_torrent_params> params;
    if (start.magnet.empty()) {
        params = TorrentParams(start, failureCode);
        if (!params) return nullptr;
    } else {
        lt::error_code error;
        params = lt::parse_magnet_uri(start.magnet, error);
        if (error) {
            *failureCode = TE_FAILURE_DATA_FILE;
            return nullptr;
        }
        params->trackers = AllowedTrackers(std::move(params->trackers));
        params->tracker_tiers.clear();
        params->url_seeds.clear();
        // Only the metadata is fetched: no piece is asked for.
        params->flags |= lt::torrent_flags::upload_mode;
    }
    params->save_path = start.savePath;
    // Both flags are on by default in libtorrent. Paused, the torrent would stand still, as
    // nothing here resumes it; auto-managed, the session's own queue would decide when it runs.
    params->flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    lt::error_code error;
    lt::torrent_handle handle = BtSession::Get().Add(std::move(*params), &error);
    if (error) {
        *failureCode = TE_FAILURE_DATA_FILE;
        return nullptr;
    }
    return std::unique_ptr<BtTransfer>(new BtTransfer(std::move(handle), start.resumePath));
}

// The clock starts at creation, so the first periodic save comes a full interval later.
BtTransfer::BtTransfer(lt::torrent_handle handle, std::u16string resumePath)
    : m_handle(std::move(handle)),
      m_resumePath(std::move(resumePath)),
      m_lastSave(std::chrono::steady_clock::now()) {}

// The save has to come first: once removed, the torrent has no resume data to give.
BtTransfer::~BtTransfer() {
    SaveResume();
    BtSession::Get().Remove(m_handle);
}

void BtTransfer::SaveResume() {
    // Set before the outcome is known, so a save that fails or is skipped is not tried again at
    // each Status.
    m_lastSave = std::chrono::steady_clock::now();
    // A magnet task has no resume path, and a torrent without metadata has nothing worth keeping.
    if (m_resumePath.empty() || !m_handle.is_valid() || !m_handle.torrent_file()) return;
    if (const auto resume = BtSession::Get().SaveResume(m_handle))
        WriteResume(m_resumePath, *resume);
}

BtStatus BtTransfer::Status() {
    const BtEvents events = BtSession::Get().Events(m_handle);
    const lt::torrent_status s = m_handle.status();
    BtStatus status;
    status.metadata = s.has_metadata;
    // An error told by an alert goes before the torrent's current one. BtSession keeps it, so the
    // status stays failed from then on.
    const lt::error_code error = events.fileError ? events.fileError : s.errc;
    if (error) {
        status.state = TE_TASK_STATE_FAILED;
        status.failureCode = FailureOf(error);
    } else if (s.state == lt::torrent_status::checking_files ||
               s.state == lt::torrent_status::checking_resume_data ||
               s.state == lt::torrent_status::downloading_metadata) {
        status.state = TE_TASK_STATE_CONNECTING;
    } else {
        // Finished and seeding torrents land here too: completion is not decided in this class but
        // by FollowBt, once the selected files have their finished names.
        status.state = TE_TASK_STATE_DOWNLOADING;
    }
    status.sent = uint64_t(s.all_time_upload);
    status.downloadSpeed = uint64_t(std::max(0, s.download_payload_rate));
    status.uploadSpeed = uint64_t(std::max(0, s.upload_payload_rate));
    // Clamped before the cast, as -1 would turn into 4294967295.
    status.peers = uint32_t(std::max(0, s.num_peers));
    status.seeds = uint32_t(std::max(0, s.num_seeds));
    status.peersTotal = uint32_t(std::max(0, s.list_peers));
    // Counts only pieces that passed their hash check, so half a piece adds nothing. Without
    // metadata the list stays empty, and FollowBt takes an index past its end as unfinished.
    if (s.has_metadata)
        m_handle.file_progress(status.fileProgress, lt::torrent_handle::piece_granularity);
    // Both must hold: something changed since the last save, and the interval is over. Saving
    // waits for the session's answer, so this call can take longer than others.
    if (s.need_save_resume && std::chrono::steady_clock::now() - m_lastSave >= kSaveInterval)
        SaveResume();
    return status;
}

bool BtTransfer::Rename(uint32_t index, const std::string& path) {
    return BtSession::Get().Rename(m_handle, int(index), path);
}

std::string BtTransfer::TorrentBytes() const {
    const std::shared_ptr<const lt::torrent_info> info = m_handle.torrent_file();
    // Empty until the metadata is there; FollowMagnet asks only after Status has reported it.
    if (!info) return {};
    // The info dictionary exactly as the peers sent it (its hash is the
    // torrent's), and the trackers the task was given, one tier each.
    const lt::span<const char> section = info->info_section();
    lt::entry torrent(lt::entry::dictionary_t);
    torrent["info"] = lt::entry::preformatted_type(section.begin(), section.end());
    for (const lt::announce_entry& tracker : m_handle.trackers()) {
        // Only the first tracker becomes "announce", while each one joins the list: A and B give
        // announce A and announce-list [[A], [B]]. Without trackers neither key is written.
        if (torrent.find_key("announce") == nullptr) torrent["announce"] = tracker.url;
        torrent["announce-list"].list().push_back(lt::entry::list_type{lt::entry(tracker.url)});
    }
    std::string bytes;
    lt::bencode(std::back_inserter(bytes), torrent);
    return bytes;
}

}  // namespace te
