// CReDownloadFileRemovers: the redownload command's file removers, one family
// remover per task (P2SP, BitTorrent keeping its torrent, eD2k), each deleting
// only inside the task's folder. The removers fill from the task's stored rows:
// the command runs on the serial queue behind every write of the task submitted
// before it, so the rows hold what the task held. Made and owned by the kernel,
// which hands it to the task commands. Interface thread; the removers it makes
// then run on the serial worker.
#pragma once

#include <memory>
#include <string>

#include "family/p2sp/P2spTaskFileRemover.h"
#include "platform/sync/ThreadChecker.h"
#include "task/services/ReDownloadFileRemover.h"

namespace ZkTorvane {

class CReDownloadFileRemovers final : public IReDownloadFileRemoverFactory {
public:
    // btConfigFolder: the BitTorrent configuration folder, where the engine keeps a
    // task's configuration files beside the kernel's torrent copy. isVodUrl tells the
    // P2SP remover whether a URL names a video-on-demand file (null: none does); the
    // remover calls it while it fills on the serial worker, so it must be callable
    // from any thread. Interface thread.
    CReDownloadFileRemovers(std::u16string btConfigFolder,
                            CP2spTaskFileRemover::VodUrlTest isVodUrl);

    // Interface thread.
    std::unique_ptr<IReDownloadFileRemover> CreateRemover(CTaskBasic* basic) override;

private:
    const std::u16string m_btConfigFolder;
    const CP2spTaskFileRemover::VodUrlTest m_isVodUrl;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
