// Generated files, the v1 torrent made of them, and a libtorrent session on
// 127.0.0.1 that seeds it through a loopback tracker: for the BitTorrent tests,
// the seed tool and the benchmark. A seeder owns its session; the session's own
// threads do the seeding, and the destructor ends them.
#pragma once

#include <openssl/evp.h>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace te_test {

// The settings of every session of the fixtures: listening on a free port of a
// loopback address, no DHT, local discovery or port mapping, several
// connections from one address (the peers of a loopback swarm share theirs).
inline lt::settings_pack LoopbackSettings(const std::string& address = "127.0.0.1") {
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, address + ":0");
    pack.set_str(lt::settings_pack::outgoing_interfaces, address);
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    // uTP over loopback moves a tenth of what TCP does: connect over TCP only,
    // accept both.
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    pack.set_int(lt::settings_pack::alert_mask,
                 lt::alert_category::status | lt::alert_category::error |
                     lt::alert_category::tracker | lt::alert_category::storage);
    return pack;
}

// Pops the session's alerts into `seen` until it answers true; false on the time-out.
inline bool WaitForAlerts(lt::session& session, const std::function<bool(lt::alert*)>& seen,
                          std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::vector<lt::alert*> alerts;
    while (std::chrono::steady_clock::now() < end) {
        session.wait_for_alert(std::chrono::milliseconds(50));
        session.pop_alerts(&alerts);
        for (lt::alert* alert : alerts)
            if (seen(alert)) return true;
    }
    return false;
}

inline std::string ToHex(const unsigned char* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The SHA-256 of a file as lowercase hex; "" when it cannot be read.
inline std::string FileSha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        EVP_DigestUpdate(context.get(), buffer.data(), size_t(in.gcount()));
    }
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return ToHex(digest, length);
}

// One file to generate: its path inside the torrent's folder and its size.
struct GeneratedFile {
    std::string path;
    int64_t size = 0;
};

// What MakeGeneratedTorrent made.
struct GeneratedTorrent {
    std::string torrentPath;          // the .torrent file
    std::string dataFolder;           // the save path: holds name/<files>
    std::string name;                 // the torrent's folder
    std::vector<std::string> files;   // each file's path below dataFolder, in torrent order
    std::vector<std::string> sha256;  // each file's SHA-256, lowercase hex
    std::string infoHash;             // the raw 20-byte v1 info hash
    std::string magnet;               // its magnet link, naming the tracker
    int pieceSize = 0;
    int64_t totalSize = 0;
};

// A piece size for `total` bytes: about 2,000 pieces, from 16 KiB to 4 MiB each.
inline int PieceSizeFor(int64_t total) {
    int pieceSize = 16384;
    while (pieceSize < (4 << 20) && total / pieceSize > 2048) pieceSize *= 2;
    return pieceSize;
}

// Writes pseudo-random bytes of a fixed sequence per path, so two runs make the
// same files.
inline void WriteGeneratedFile(const std::string& path, int64_t size, uint64_t seed) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<uint64_t> block(1 << 17);
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (int64_t written = 0; written < size;) {
        for (uint64_t& word : block) {
            // splitmix64: fast, and no two blocks or pieces alike.
            uint64_t z = (state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word = z ^ (z >> 31);
        }
        const int64_t chunk = std::min<int64_t>(size - written, int64_t(block.size() * 8));
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(chunk));
        written += chunk;
    }
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// Generates `files` below folder/data/name and writes folder/name.torrent, a v1
// torrent of them announcing to `trackerUrl`.
inline GeneratedTorrent MakeGeneratedTorrent(const std::string& folder,
                                             const std::string& trackerUrl,
                                             const std::vector<GeneratedFile>& files,
                                             int pieceSize = 16384,
                                             const std::string& name = "generated") {
    GeneratedTorrent made;
    made.dataFolder = folder + "/data";
    made.name = name;
    made.pieceSize = pieceSize;
    made.torrentPath = folder + "/" + name + ".torrent";
    lt::file_storage storage;
    uint64_t seed = 1;
    for (const GeneratedFile& file : files) {
        const std::string relative = name + "/" + file.path;
        WriteGeneratedFile(made.dataFolder + "/" + relative, file.size, seed++);
        storage.add_file(relative, file.size);
        made.files.push_back(relative);
        made.sha256.push_back(FileSha256(made.dataFolder + "/" + relative));
        made.totalSize += file.size;
    }
    lt::create_torrent creator(storage, pieceSize, lt::create_torrent::v1_only);
    creator.add_tracker(trackerUrl);
    lt::set_piece_hashes(creator, made.dataFolder);
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), creator.generate());
    std::ofstream(made.torrentPath, std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size()));

    const lt::torrent_info info(made.torrentPath);
    const lt::sha1_hash v1 = info.info_hashes().v1;
    made.infoHash.assign(v1.data(), v1.size());
    made.magnet = lt::make_magnet_uri(info);
    return made;
}

enum class SeedData {
    kGood,
    // A copy of the files with one byte of every piece changed, announced as
    // complete without a check: every piece it sends fails its hash.
    kCorrupt
};

struct SeederOptions {
    SeedData data = SeedData::kGood;
    int uploadLimit = 0;  // bytes per second for the torrent, 0 for none
    // The address the seeder listens and connects on. A leecher bans a corrupt
    // peer's address, so a corrupt seeder beside a good one needs another one,
    // such as 127.0.0.2.
    std::string address = "127.0.0.1";
};

class LoopbackSeeder {
public:
    // Starts seeding `torrent` and waits until its session listens and the
    // tracker has answered its first announce; throws when that fails.
    explicit LoopbackSeeder(const GeneratedTorrent& torrent, SeederOptions options = {})
        : m_session(lt::session_params(LoopbackSettings(options.address))) {
        auto info = std::make_shared<lt::torrent_info>(torrent.torrentPath);
        lt::add_torrent_params params;
        params.ti = info;
        params.save_path = torrent.dataFolder;
        params.upload_limit = options.uploadLimit;
        params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
        // A good seeder checks its files first, so no piece waits for its hash
        // when it is first asked for.
        if (options.data == SeedData::kCorrupt) {
            params.save_path = CorruptCopy(torrent, *info);
            params.have_pieces.resize(info->num_pieces(), true);
        }
        m_handle = m_session.add_torrent(std::move(params));
        bool seeding = false;
        bool announced = false;
        const bool ready = WaitForAlerts(
            m_session,
            [&](lt::alert* alert) {
                if (lt::alert_cast<lt::tracker_reply_alert>(alert)) announced = true;
                if (auto* state = lt::alert_cast<lt::state_changed_alert>(alert))
                    seeding = seeding || state->state == lt::torrent_status::seeding;
                if (m_handle.status().is_seeding) seeding = true;
                return seeding && announced;
            },
            std::chrono::seconds(120));
        if (!ready || m_session.listen_port() == 0)
            throw std::runtime_error("the seeder did not start seeding through the tracker");
    }
    LoopbackSeeder(const LoopbackSeeder&) = delete;
    LoopbackSeeder& operator=(const LoopbackSeeder&) = delete;

    uint16_t Port() { return m_session.listen_port(); }
    // Payload bytes sent to leechers so far.
    int64_t Uploaded() { return m_handle.status().total_payload_upload; }

private:
    // Copies the files to a folder of their own and changes one byte in the
    // middle of every piece of the copy.
    static std::string CorruptCopy(const GeneratedTorrent& torrent, const lt::torrent_info& info) {
        namespace fs = std::filesystem;
        const std::string folder = torrent.dataFolder + ".corrupt";
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy(torrent.dataFolder, folder, fs::copy_options::recursive);
        const lt::file_storage& files = info.files();
        for (lt::piece_index_t piece(0); piece < lt::piece_index_t(info.num_pieces()); ++piece) {
            const auto slices = files.map_block(piece, info.piece_size(piece) / 2, 1);
            for (const lt::file_slice& slice : slices) {
                std::fstream file(folder + "/" + files.file_path(slice.file_index),
                                  std::ios::binary | std::ios::in | std::ios::out);
                file.seekg(slice.offset);
                const char byte = char(file.get() ^ 0x5A);
                file.seekp(slice.offset);
                file.put(byte);
            }
        }
        return folder;
    }

    lt::session m_session;
    lt::torrent_handle m_handle;
};

}  // namespace te_test
