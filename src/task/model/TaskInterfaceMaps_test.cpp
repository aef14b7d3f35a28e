/*
 * Checks which pointer an object hands back for an interface id, using the P2SP and BitTorrent
 * doubles of the task test support. The table tests pass ExpectQueryTable rows of label, id and
 * expected pointer, where a null pointer stands for an id the object must refuse. Owner ids then
 * tell an extra's ITaskOwner from a task's, and the last test covers the null interface id
 * together with the reference count.
 */
#include "task/model/TaskInterfaceMaps.h"

#include <gtest/gtest.h>

#include "task/TaskTestSupport.h"

namespace ZkTorvane {
namespace {

// The expected pointers are casts of the same object. Each base interface can sit at its own
// address, so a table entry leading to the wrong base shows up as a different pointer.
TEST(TaskInterfaceMapTest, TaskAnswersItsFamilyThenCommonLayerThenBase) {
    os::ComPtr<CDoubleP2spTask> task = os::ComObject<CDoubleP2spTask>::Create();
    CDoubleP2spTask* t = task.Get();
    // The first family interface is the identity.
    auto* identity = static_cast<os::IUnknown*>(static_cast<IDoubleP2spTask*>(t));
    ExpectQueryTable(
        identity,
        {
            {"IP2spTask", IDoubleP2spTask::kIid, static_cast<IDoubleP2spTask*>(t)},
            {"IP2spTaskUrl", IDoubleP2spTaskUrl::kIid, static_cast<IDoubleP2spTaskUrl*>(t)},
            {"ITaskOwner", ITaskOwner::kIid, static_cast<ITaskOwner*>(t)},
            {"ITaskAux", ITaskAux::kIid, static_cast<ITaskAux*>(t)},
            {"ITask", ITask::kIid, static_cast<ITask*>(t)},
            {"IUnknown", os::IUnknown::kIid, identity},
            {"IBtTask of a P2SP task", IDoubleBtTask::kIid, nullptr},
            {"ITaskExtra", ITaskExtra::kIid, nullptr},
        });

    // The reverse of the IBtTask row above: the base ITask is answered by both families, but
    // neither task answers the other family's ids.
    os::ComPtr<CDoubleBtTask> bt = os::ComObject<CDoubleBtTask>::Create();
    ExpectQueryTable(static_cast<IDoubleBtTask*>(bt.Get()),
                     {
                         {"IBtTask", IDoubleBtTask::kIid, static_cast<IDoubleBtTask*>(bt.Get())},
                         {"ITask", ITask::kIid, static_cast<ITask*>(bt.Get())},
                         {"IP2spTask of a BitTorrent task", IDoubleP2spTask::kIid, nullptr},
                         {"IP2spTaskUrl of a BitTorrent task", IDoubleP2spTaskUrl::kIid, nullptr},
                     });
}

TEST(TaskInterfaceMapTest, ExtraAnswersFamilyThenSideInterfacesThenItsOwnOwner) {
    os::ComPtr<CDoubleP2spExtra> extra = os::ComObject<CDoubleP2spExtra>::Create();
    CDoubleP2spExtra* e = extra.Get();
    // The object holds several os::IUnknown bases, so a direct cast from e would be ambiguous.
    // Going through the first family interface selects the one that serves as identity.
    auto* identity = static_cast<os::IUnknown*>(static_cast<IDoubleP2spTaskExtra*>(e));
    ExpectQueryTable(
        identity,
        {
            {"IP2spTaskExtra", IDoubleP2spTaskExtra::kIid, static_cast<IDoubleP2spTaskExtra*>(e)},
            {"IP2spTaskResourceHub", IDoubleP2spTaskResourceHub::kIid,
             static_cast<IDoubleP2spTaskResourceHub*>(e)},
            {"ITaskForbidden", ITaskForbidden::kIid, static_cast<ITaskForbidden*>(e)},
            {"ITaskSocketConnectInfo", ITaskSocketConnectInfo::kIid,
             static_cast<ITaskSocketConnectInfo*>(e)},
            {"ITaskAdditionalFlag", ITaskAdditionalFlag::kIid,
             static_cast<ITaskAdditionalFlag*>(e)},
            {"ITaskOwner", ITaskOwner::kIid, static_cast<ITaskOwner*>(e)},
            {"ITaskUserData", ITaskUserData::kIid, static_cast<ITaskUserData*>(e)},
            {"ITaskResourceSearch", ITaskResourceSearch::kIid,
             static_cast<ITaskResourceSearch*>(e)},
            {"ITaskExtra", ITaskExtra::kIid, static_cast<ITaskExtra*>(e)},
            {"IUnknown", os::IUnknown::kIid, identity},
            {"ITask", ITask::kIid, nullptr},
            {"ITaskAux", ITaskAux::kIid, nullptr},
        });

    // The owner interface the extra answers is its own, not its task's.
    os::ComPtr<CDoubleP2spTask> task = os::ComObject<CDoubleP2spTask>::Create();
    os::ComPtr<ITaskOwner> extraOwner;
    os::ComPtr<ITaskOwner> taskOwner;
    // Both queries start from the base interface, the last entry of its table, so they also show
    // that ITaskOwner is reachable from there.
    ASSERT_EQ(os::ComPtr<ITaskExtra>(e).As(&extraOwner), S_OK);
    ASSERT_EQ(os::ComPtr<ITask>(task.Get()).As(&taskOwner), S_OK);
    uint32_t extraId = 0;
    uint32_t taskId = 0;
    ASSERT_EQ(extraOwner->GetOwnerProductId(&extraId), S_OK);
    ASSERT_EQ(taskOwner->GetOwnerProductId(&taskId), S_OK);
    // Both objects answer the same ITaskOwner id, so only the differing owner ids prove which
    // implementation was reached.
    EXPECT_EQ(extraId, kExtraOwnerId);
    EXPECT_EQ(taskId, kTaskOwnerId);
}

TEST(TaskInterfaceMapTest, NullIdAnswersTheObjectWithoutAReference) {
    os::ComPtr<CDoubleP2spTask> task = os::ComObject<CDoubleP2spTask>::Create();
    os::ComPtr<CDoubleP2spExtra> extra = os::ComObject<CDoubleP2spExtra>::Create();
    // From any interface of the object, not only its identity.
    ITaskAux* aux = task.Get();
    ITaskResourceSearch* search = extra.Get();
    EXPECT_EQ(os::ImplementationOf<CDoubleP2spTask>(aux), task.Get());
    EXPECT_EQ(os::ImplementationOf<CDoubleP2spExtra>(search), extra.Get());
    // aux and search are raw pointers, leaving the ComPtr from Create as the single holder. A
    // lookup that added a reference would give 2 here, and the object would outlive its ComPtr.
    EXPECT_EQ(RefCount(aux), 1u);
    EXPECT_EQ(RefCount(search), 1u);
}

}  // namespace
}  // namespace ZkTorvane
