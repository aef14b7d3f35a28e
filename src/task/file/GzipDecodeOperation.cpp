#include "task/file/GzipDecodeOperation.h"

#include <cassert>

#include "foundation/GzipDecode.h"
#include "foundation/PathUtil.h"
#include "platform/VerifyFailure.h"
#include "platform/file/File.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskT.h"
#include "task/model/Task.h"
#include "task/record/TaskRecord.h"

namespace ZkTorvane {
namespace {

std::u16string Decimal(uint32_t n) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n != 0);
    return digits;
}

// A folder, a file or a link to either: a name that cannot be created anew.
bool NameTaken(const std::u16string& path) {
    return os::FileExists(path) || os::DirectoryExists(path);
}

}  // namespace

CGzipDecodeOperation::~CGzipDecodeOperation() {
    ZK_ASSERT_THREAD(m_thread);
    StopAndWait();
}

HRESULT CGzipDecodeOperation::Init(ITaskExtraCore* extra) {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<ITask> task;
    if (!extra || FAILED(extra->GetTask(task.Put())) || !task) return E_FAIL;
    const CTaskRecord* record = task->GetTaskRecord();
    if (!record) return E_FAIL;
    m_folder = record->savePath;
    if (!m_folder.empty() && m_folder.back() != os::kPathSeparator) m_folder += os::kPathSeparator;
    m_sourceName = record->name;
    m_extra = os::ComPtr<ITaskExtraCore>(extra);
    return S_OK;
}

bool CGzipDecodeOperation::ChooseTargetName() {
    std::u16string name;
    zk::win32::GetFileNameWithoutExtension(&name, m_sourceName.c_str());
    if (!zk::win32::IsSinglePathComponent(name)) return false;
    std::u16string base;
    std::u16string extension;
    zk::win32::GetFileNameWithoutExtension(&base, name.c_str());
    zk::win32::GetFileExtension(&extension, name.c_str());
    // A name without extension gets no trailing dot: Windows drops one from a
    // file name, so "data(1)" is the file the numbered form names there too.
    const std::u16string suffix = extension.empty() ? u"" : u"." + extension;
    std::u16string candidate = name;
    for (uint32_t n = 1; NameTaken(m_folder + candidate); ++n) {
        if (n > kMaxNameNumber) return false;
        candidate = base + u"(" + Decimal(n) + u")" + suffix;
    }
    m_targetName = std::move(candidate);
    return true;
}

HRESULT CGzipDecodeOperation::Run() {
    assert(!m_thread.CalledOnValidThread() && "the decode runs on its own thread");
    // A failed check must still end the task, which stays Started until the
    // completion runs: it is answered as a result, not as a failed command.
    const HRESULT result = os::GuardVerify([this] { return Decode(); }, E_UNEXPECTED);
    if (result != E_UNEXPECTED) return result;
    m_checkFailed = true;
    // A target the failed decode created is its partial output.
    if (m_targetCreated) (void)os::DeleteFile(m_folder + m_targetName);
    return E_FAIL;
}

HRESULT CGzipDecodeOperation::Decode() {
    // The record's name comes from scripts and servers: joined to a relative
    // folder, or holding a separator, it would reach (and the delete below
    // remove) a file outside the download's folder.
    if (m_folder.empty() || m_folder.front() != os::kPathSeparator ||
        !zk::win32::IsSinglePathComponent(m_sourceName) || !ChooseTargetName()) {
        return E_FAIL;
    }
    const std::u16string source = m_folder + m_sourceName;
    const std::u16string target = m_folder + m_targetName;
    for (uint32_t attempt = 0; attempt < kMaxAttempts; ++attempt) {
        if (attempt > 0 && !WaitBeforeRetry()) return kJobStoppedEarly;
        uint64_t decoded = 0;
        // Set by the decode once it created the target: a name taken between the
        // choice and the creation belongs to someone else.
        m_targetCreated = false;
        const int code = DecodeFile(source, target, &decoded, &m_targetCreated);
        m_targetCreated = false;
        switch (code) {
            case kGzipDecoded:
                m_decodedSize = decoded;
                (void)os::DeleteFile(source);
                return S_OK;
            case kGzipSourceUnreadable:
                continue;
            case kGzipStopped:
                return kJobStoppedEarly;
            default:
                return E_FAIL;
        }
    }
    return E_FAIL;
}

int CGzipDecodeOperation::DecodeFile(const std::u16string& source, const std::u16string& target,
                                     uint64_t* pDecoded, bool* pCreated) {
    return GzipDecodeFile(source, target, true, pDecoded, GetStopEvent(), LinkedGzipFunctions(),
                          pCreated);
}

bool CGzipDecodeOperation::WaitBeforeRetry() { return !GetStopEvent()->Wait(kRetryDelayMs); }

void CGzipDecodeOperation::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    (void)OnFinished(result);
}

HRESULT CGzipDecodeOperation::OnFinished(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_extra) return S_OK;
    // First: the extra asks for a decode while it holds this data, and Succeeded
    // would otherwise become Started and start another decode.
    m_extra->ClearSocketConnectInfo();
    os::ComPtr<ITask> task;
    if (FAILED(m_extra->GetTask(task.Put())) || !task) return S_OK;
    os::ComPtr<ITaskBasic> basicInterface;
    if (FAILED(task->GetBasic(basicInterface.Put())) || !basicInterface) return S_OK;
    CTaskBasic* basic = os::ImplementationOf<CTaskBasic>(basicInterface.Get());
    if (m_checkFailed) {
        m_extra->SetFailureErrorCode(kFailureGeneral);
        if (basic) (void)basic->SetStatus(TS_Failed);
        return S_OK;
    }
    CTaskT* taskObject = basic ? basic->GetTaskObject() : nullptr;
    if (taskObject && result == S_OK) {
        (void)taskObject->SetName(m_targetName.c_str());
        (void)taskObject->SetResourceSize(m_decodedSize, true);
    }
    if (basic) (void)basic->SetStatus(TS_Succeeded);
    return S_OK;
}

}  // namespace ZkTorvane
