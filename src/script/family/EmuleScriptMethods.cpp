/*
 * Binds the eD2k script classes to their interfaces: each entry pairs a script method name with a
 * function template instantiated for one interface member. A call goes from the table to the
 * template, which asks a face for the interface held by argument 1, makes the one call and pushes
 * the code before its out values. If the face finds no interface, the script gets no values at
 * all. The template arguments therefore fix the script's contract: the form, the byte count of an
 * id, and whether an object is still pushed after a failure. The null entry closes each table.
 */
#include "family/emule/EmuleDownloadHelperInterfaces.h"
#include "family/emule/EmuleTaskExtraInterfaces.h"
#include "family/emule/EmuleTaskImporterInterfaces.h"
#include "family/emule/EmuleTaskInterfaces.h"
#include "family/emule/EmuleTaskStatusDetailInterfaces.h"
#include "platform/com/Com.h"
#include "script/family/FamilyCallSinks.h"
#include "script/family/FamilyScriptMethods.h"
#include "script/family/FamilyScriptSupport.h"
#include "task/model/TaskFileOperatorInterfaces.h"
#include "task/model/TaskStatusDetail.h"

namespace ZkTorvane {

namespace {

// The form of the three classes derived from common task classes. Their tables offer
// GetBasedObject and have no "__gc" entry.
constexpr auto kHolder = ScriptForm::Holder;
// The form of the classes that stand alone. A face and its table's "__gc" entry must name the same
// form, because the form decides how the held object is read out of the value.
constexpr auto kPlain = ScriptForm::Plain;

using Task = ScriptFace<kEmuleTaskScriptClassName, kHolder>;
using Extra = ScriptFace<kEmuleTaskExtraScriptClassName, kHolder>;
using Detail = ScriptFace<kEmuleTaskStatusDetailScriptClassName, kHolder>;
using LinkInfo = ScriptFace<kEd2kUrlInfoScriptClassName, kPlain>;
using Importer = ScriptFace<kEmuleTaskImporterScriptClassName, kPlain>;
using ImporterResult = ScriptFace<kEmuleTaskImporterResultScriptClassName, kPlain>;

}  // namespace

// GetStatusDetail and IsContinuable are the task's common operations, called
// through the family interface so that the eD2k task answers them itself.
const ZKLRT_Method kEmuleTaskScriptMethods[] = {
    {"GetBasedObject",
     GetBasedScriptObject<kEmuleTaskScriptClassName, kTaskScriptClassName, kHolder>, 0},
    {"GetEd2kUrl", FaceText<Task, &IEmuleTask::GetEd2kUrl>, 0},
    {"GetEd2kUrlInfo",
     FaceObject<Task, &IEmuleTask::GetEd2kUrlInfo, IEd2kUrlInfo, kEd2kUrlInfoScriptClassName,
                false>,
     0},
    {"GetReferenceUrl", FaceText<Task, &IEmuleTask::GetReferenceUrl>, 0},
    {"GetCid", FaceHex<Task, &IEmuleTask::GetCid>, 0},
    {"GetGcid", FaceHex<Task, &IEmuleTask::GetGcid>, 0},
    {"GetStatusDetail",
     FaceObject<Task, &IEmuleTask::GetStatusDetail, ITaskStatusDetail,
                kTaskStatusDetailScriptClassName, false, kHolder, ITaskStatusDetail, IEmuleTask>,
     0},
    {"IsContinuable", FaceCode<Task, &IEmuleTask::IsContinuable, IEmuleTask>, 0},
    {"SetConfigurationFilePath", FaceSetText<Task, &IEmuleTaskConfig::SetConfigurationFilePath>, 0},
    {"GetConfigurationFilePath", FaceText<Task, &IEmuleTaskConfig::GetConfigurationFilePath>, 0},
    {nullptr, nullptr, 0},
};

// GetFileOperator passes false for IfOk, so an operator that comes back is pushed even beside a
// failure code, and a null one leaves the code alone.
const ZKLRT_Method kEmuleTaskExtraScriptMethods[] = {
    {"GetBasedObject",
     GetBasedScriptObject<kEmuleTaskExtraScriptClassName, kTaskExtraScriptClassName, kHolder>, 0},
    {"SetStatisticsReferenceUrl", FaceSetText<Extra, &IEmuleTaskExtra::SetStatisticsReferenceUrl>,
     0},
    {"GetStatisticsReferenceUrl", FaceText<Extra, &IEmuleTaskExtra::GetStatisticsReferenceUrl>, 0},
    {"GetFileOperator",
     FaceObject<Extra, &IEmuleTaskExtra::GetFileOperator, ITaskFileOperator,
                kTaskFileOperatorScriptClassName, false>,
     0},
    {nullptr, nullptr, 0},
};

// The counts and the speed start at 0, so a failing call that writes nothing still gives two
// values, the code and 0. They pass through int32_t: 3000000000 would reach the script as
// -1294967296. The two Received methods have no out value; their answer is the code itself.
const ZKLRT_Method kEmuleTaskStatusDetailScriptMethods[] = {
    {"GetBasedObject",
     GetBasedScriptObject<kEmuleTaskStatusDetailScriptClassName, kTaskStatusDetailScriptClassName,
                          kHolder>,
     0},
    {"GetTotalPeerCount", FaceInteger<Detail, &IEmuleTaskStatusDetail::GetTotalPeerCount>, 0},
    {"GetConnectedPeerCount", FaceInteger<Detail, &IEmuleTaskStatusDetail::GetConnectedPeerCount>,
     0},
    {"GetConnectedSeedPeerCount",
     FaceInteger<Detail, &IEmuleTaskStatusDetail::GetConnectedSeedPeerCount>, 0},
    {"GetTransferingPeerCount",
     FaceInteger<Detail, &IEmuleTaskStatusDetail::GetTransferingPeerCount>, 0},
    {"GetP2spDownloadSpeed", FaceInteger<Detail, &IEmuleTaskStatusDetail::GetP2spDownloadSpeed>, 0},
    {"IsCidReceived", FaceCode<Detail, &IEmuleTaskStatusDetail::IsCidReceived>, 0},
    {"IsGcidReceived", FaceCode<Detail, &IEmuleTaskStatusDetail::IsGcidReceived>, 0},
    {nullptr, nullptr, 0},
};

// GetFileHash names 16 bytes because FaceHex otherwise assumes 20, so a successful call gives 32
// hexadecimal digits where the task's GetCid gives 40. GetFileSize needs the 64-bit shape, as
// FaceInteger would cut the size to 32 bits.
const ZKLRT_Method kEd2kUrlInfoScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetFileName", FaceText<LinkInfo, &IEd2kUrlInfo::GetFileName>, 0},
    {"GetFileSize", FaceUInt64<LinkInfo, &IEd2kUrlInfo::GetFileSize>, 0},
    {"GetFileHash", FaceHex<LinkInfo, &IEd2kUrlInfo::GetFileHash, 16>, 0},
    {nullptr, nullptr, 0},
};

// GetResult pushes the result object whenever one came back: the importer
// holds one from its creation.
const ZKLRT_Method kEmuleTaskImporterScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"ImportAsync", FaceAsync<Importer, CEmuleTaskImportCallSink, &IEmuleTaskImporter::ImportAsync>,
     0},
    {"Cancel", FaceCode<Importer, &IEmuleTaskImporter::Cancel>, 0},
    {"GetProgress", FaceInteger<Importer, &IEmuleTaskImporter::GetProgress>, 0},
    {"RequestResultAsync",
     FaceAsync<Importer, CEmuleTaskImportResultCallSink, &IEmuleTaskImporter::RequestResultAsync>,
     0},
    {"GetResult",
     FaceObject<Importer, &IEmuleTaskImporter::GetResult, IEmuleTaskImporterResult,
                kEmuleTaskImporterResultScriptClassName, false>,
     0},
    {nullptr, nullptr, 0},
};

// Both texts are pushed whatever the code, "" when none came back, so a script has to look at the
// code to tell a failure from an empty text.
const ZKLRT_Method kEmuleTaskImporterResultScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetE2kUrl", FaceText<ImporterResult, &IEmuleTaskImporterResult::GetE2kUrl>, 0},
    {"GetDataFile", FaceText<ImporterResult, &IEmuleTaskImporterResult::GetDataFile>, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
