/*
 * Submits a server source to the engine, removes it again and recognises it in the engine's member
 * lists. Fill comes first: it stores the texts the engine calls use and derives the id IsListed
 * looks up. The base's Resend decides when to send and calls SubmitTo, which passes either a whole
 * record or separate texts.
 */
#include "task/resource/ServerResource.h"

#include <memory>
#include <new>

#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

constexpr uint32_t kMemberIdCodePage = 936;

// (text, length) of an optional engine string: (null, 0) for one never set.
const char16_t* Text(const std::optional<std::u16string>& text) {
    // Points into the optional's own string and must not outlive it. A text set to empty gives a
    // non-null pointer with length 0, unlike one never set.
    return text ? text->c_str() : nullptr;
}
uint32_t Length(const std::optional<std::u16string>& text) {
    return text ? uint32_t(text->size()) : 0;
}

}  // namespace

void CServerResource::Fill(IVipServerInfo* source) {
    CopyFrom(source);
    m_memberId = os::ToCodePage(kMemberIdCodePage, UrlText().value_or(u"")).value_or(std::string());
}

bool CServerResource::IsListed(const CResourceEntryTable& entries) const {
    return entries.IsServerListed(GetType(), m_memberId);
}

void CServerResource::TakeBack(int32_t engineTask, uint32_t fileIndex) {
    // Leaves the submission state alone, so a later Resend that finds an accepted source unlisted
    // sends it again.
    CallEngine<&EngineFunctionTable::remove_server_resource_ex_u>(
        engineTask, Text(UrlText()), Length(UrlText()), fileIndex, GetType());
}

os::ComPtr<COfflineServerResource> COfflineServerResource::Create() {
    return os::ComObject<COfflineServerResource>::Create();
}

int32_t COfflineServerResource::SubmitTo(int32_t engineTask, uint32_t fileIndex,
                                         te_handle* handle) {
    // 6690 bytes: kept off the stack of the refresh pass.
    std::unique_ptr<te_vip_server_record> record(new (std::nothrow) te_vip_server_record);
    // Counts as a failed submit: Resubmit then holds no handle and the next Resend tries again.
    if (!record) return TE_ERROR_GENERIC;
    BuildRecord(record.get());
    const int32_t answer =
        CallEngine<&EngineFunctionTable::submit_add_server_resource_extendable_u_opt>(
            engineTask, fileIndex, record.get(), handle);
    // Runs whatever the engine answered, and before the memory is freed.
    WipeVipServerRecord(record.get());
    return answer;
}

os::ComPtr<CVipServerResource> CVipServerResource::Create() {
    return os::ComObject<CVipServerResource>::Create();
}

int32_t CVipServerResource::SubmitTo(int32_t engineTask, uint32_t fileIndex, te_handle* handle) {
    return CallEngine<&EngineFunctionTable::submit_add_server_resource_ex_u_opt>(
        engineTask, Text(UrlText()), Length(UrlText()), Text(ReferenceUrlText()),
        Length(ReferenceUrlText()), Text(CookieText()), Length(CookieText()), fileIndex, GetType(),
        handle);
}

}  // namespace ZkTorvane
