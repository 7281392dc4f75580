/*
 * Takes an audio processing object through its life in the Windows audio engine. Initialize reads
 * the engine's context, picks the effect nodes for the device and builds the chain from them.
 * LockForProcess then fits the chain and the stream to the agreed formats, and only after that
 * does APOProcess pass audio to the stream. A step that fails partway is undone: a failed
 * Initialize is dismantled and a failed lock is unlocked. Changes of settings arrive through
 * several callbacks, which all end in the one notification handler.
 */
#include "Container/APOContainer.h"

#include <utility>

#include "Container/Chain/EffectFactory.h"
#include "Container/Device/DeviceIdentification.h"
#include "Container/Formats/MediaTypes.h"
#include "Container/Properties/StoreValue.h"
#include "Container/RegistrationRecords.h"
#include "DSP/Primitives/FpuMode.h"
#include "Module/Keys/DeviceKeys.h"
#include "Platform/RealTime.h"

namespace qvapo {
namespace {

/// The id of a template that comes from the overrides. No table has it, and it is not the stand-in's.
constexpr uint32_t kSuppliedTemplateId = 1000;

/// These kinds work on the mix, which is already playing when they are switched in.
bool fadesIn(ContainerKind kind) {
    return kind == ContainerKind::GFX || kind == ContainerKind::MFX || kind == ContainerKind::EFX;
}

// A time that is not stored counts as 0. Fractions of a frame are dropped: 5 ms at 44100 Hz gives
// 220 frames, not 220.5.
uint32_t storedTimeInFrames(IPropertyStore* store, const Key<uint32_t>& milliseconds, uint32_t sampleRate) {
    return readStoreValue(store, milliseconds).value_or(0) * sampleRate / 1000;
}

}  // namespace

CAPOContainer::CAPOContainer(ContainerKind kind, ContainerOverrides overrides)
    : ComDerived(registrationRecordOf(kind)), kind_(kind), overrides_(std::move(overrides)) {}

CAPOContainer::~CAPOContainer() { dismantle(); }

/// The enumerator holds no reference to us, so its calls must stop before anything else goes.
void CAPOContainer::dismantle() {
    // The flag is cleared as it is read, so that the destructor does not unregister a second time
    // after a failed Initialize. It is set only when there is an enumerator, so it also guards the
    // pointer.
    if (std::exchange(listeningToEnumerator_, false))
        enumerator_->UnregisterEndpointNotificationCallback(this);
    // Unlocking needs the modules, so it comes before the chain is cleared.
    if (isLocked())
        unlockChain();
    chain_.clear();
    context_ = {};
}

// A refusal by validateInitialize returns before anything is touched. Later failures go through
// dismantle, so that the object is never marked initialized with half a chain.
HRESULT CAPOContainer::Initialize(UINT32 dataSize, BYTE* data) {
    if (const HRESULT result = validateInitialize(); FAILED(result))
        return result;
    const ScopedFpuMode designMode;  // so that what modules design here suits the processing calls
    const HRESULT result = guarded([&] { return initialize(dataSize, data); });
    if (SUCCEEDED(result))
        markInitialized();
    else
        dismantle();
    return result;
}

HRESULT CAPOContainer::initialize(UINT32 dataSize, BYTE* data) {
    // This comes first because the processing mode, the property stores and the devices used below
    // are all read from the context.
    HRESULT result = readEngineContext(kind_, dataSize, data, log_, context_);
    if (FAILED(result))
        return result;
    // The name doubles as the test for a known mode. Refusing here also keeps a null string out of
    // the log line in chooseNodes.
    if (!processingModeName(context_.processingMode))
        return E_INVALIDARG;

    // Without an enumerator the device stays unknown, and its audio passes through.
    CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, iidOf<IMMDeviceEnumerator>(),
                     enumerator_.putVoid());

    result = properties_->Initialize(context_.endpointStore.get(), context_.fxStore.get(),
                                     context_.secondFxStore.get());
    if (FAILED(result))
        return result;

    // The size of the data tells the generation of the engine. Only with an older one do the
    // modules get the raw data, and only then does the container listen to the enumerator itself.
    const bool olderEngine = dataSize != sizeof(APOInitSystemEffects3);
    result = buildChain(chooseNodes(), olderEngine ? data : nullptr);
    if (FAILED(result))
        return result;

    if (olderEngine && enumerator_) {
        // Set before the call, so that dismantle unregisters even if the registration reports a
        // failure.
        listeningToEnumerator_ = true;
        result = enumerator_->RegisterEndpointNotificationCallback(this);
        if (FAILED(result))
            return result;
    }
    effectLists_.BuildEffectStateList(context_.isRaw() || kind_ == ContainerKind::EFX);
    return result;
}

EffectNodeList CAPOContainer::chooseNodes() {
    IPropertyStore* const endpointStore = context_.endpointStore.get();
    // Identification needs both stores and the enumerator. If one is missing, the empty triple
    // stands for an unknown device.
    const bool identifiable = endpointStore && context_.fxStore && enumerator_;
    const DeviceTriple device =
        identifiable ? IdentifyDevice(kind_, endpointStore, context_.devices.get()) : DeviceTriple{};
    // Only these two kinds heed raw mode here. Other kinds keep their usual nodes.
    const bool raw = context_.isRaw() && (kind_ == ContainerKind::SFX || kind_ == ContainerKind::MFX);
    const uint64_t featureMask = readFeatureMask(endpointStore);

    // Raw mode goes before everything: it ignores supplied nodes and asks for the list of an
    // unknown device. Otherwise supplied nodes replace the lookup by device, though the feature
    // mask still applies to them.
    EffectNodeList nodeList = raw || overrides_.nodes.empty()
                                  ? BuildEffectNodeList(kind_, raw ? DeviceTriple{} : device, featureMask)
                                  : BuildEffectNodeList({kSuppliedTemplateId, overrides_.nodes}, featureMask);
    log_.print(kLogInfo, "HwID:%d, EndptID:%d, ConfigID:%d, AudioArch:%d, ProcessingMode: %s", device.hwId,
               device.endptId, device.configId, nodeList.templateId,
               processingModeName(context_.processingMode));
    return nodeList;
}

HRESULT CAPOContainer::buildChain(const EffectNodeList& nodeList, void* initData) {
    properties_->SetTavonGeneration(nodeList.tavonGeneration);
    // A supplied module goes first. If there is no supplier, or it returns null for this id, the
    // factory makes the module, so overrides can replace single modules and leave the rest.
    const HRESULT result = chain_.CreateEffectModules(nodeList, [&](ModuleId id) {
        const ComPtr<IAPOEfxMod> supplied = overrides_.createModule ? overrides_.createModule(id) : nullptr;
        return supplied ? supplied : CreateEffectModule(id, initData);
    });
    if (SUCCEEDED(result))
        chain_.InitializeEffectChain(*properties_, context_.processingMode, log_);
    return result;
}

// Before Initialize there is no chain to reset, which counts as success.
HRESULT CAPOContainer::Reset() {
    return isInitialized() ? guarded([&] { return chain_.reset(); }) : S_OK;
}

HRESULT CAPOContainer::GetLatency(HNSTIME* time) {
    if (!time)
        return E_POINTER;
    // Two delays add up: what the stream holds back to fill its blocks, and what the chain itself
    // adds. HNSTIME counts units of 100 ns, so 10 ms is 100000.
    if (isInitialized())
        *time = stream_.bufferingLatency() + chain_.latency();
    return S_OK;
}

// Both format checks use the same checker, and lockChain later asks it for the output mode.
// Replacing it between a check and the lock would lose that link.
HRESULT CAPOContainer::IsInputFormatSupported(IAudioMediaType* opposite, IAudioMediaType* requested,
                                              IAudioMediaType** supported) {
    return guarded(
        [&] { return formatChecker_.checkInput(initializedChain(), opposite, requested, supported); });
}

HRESULT CAPOContainer::IsOutputFormatSupported(IAudioMediaType* opposite, IAudioMediaType* requested,
                                               IAudioMediaType** supported) {
    return guarded(
        [&] { return formatChecker_.checkOutput(initializedChain(), opposite, requested, supported); });
}

HRESULT CAPOContainer::LockForProcess(UINT32 inputCount, APO_CONNECTION_DESCRIPTOR** inputs,
                                      UINT32 outputCount, APO_CONNECTION_DESCRIPTOR** outputs) {
    if (!isInitialized())
        return E_FAIL;
    // Has to pass before inputs[0] and outputs[0] are read below.
    HRESULT result = validateLock(inputCount, inputs, outputCount, outputs);
    if (FAILED(result))
        return result;

    EfxFormat input;
    EfxFormat output;
    MediaTypeToEfxFormat(inputs[0]->pFormat, input);
    MediaTypeToEfxFormat(outputs[0]->pFormat, output);
    // Judges the result of both conversions, so that the chain is only ever locked with formats it
    // can stream.
    if (!isStreamFormat(input) || !isStreamFormat(output))
        return APOERR_INVALID_CONNECTION_FORMAT;
    const uint32_t maxFrames = inputs[0]->u32MaxFrameCount;

    {
        const ScopedFpuMode designMode;  // not over the logging below, which converts a float
        // The base class locks last, so that the object does not count as locked, and APOProcess
        // does not touch the stream, until the chain and the stream are ready.
        result = guarded([&] { return lockChain(input, output, maxFrames); });
        if (SUCCEEDED(result))
            result = CBaseAudioProcessingObject::LockForProcess(inputCount, inputs, outputCount, outputs);
        // Also covers a refusal by the base class after the chain was locked, so that the next
        // attempt starts afresh.
        if (FAILED(result))
            unlockChain();
    }

    if (SUCCEEDED(result))
        log_.print(kLogInfo, "LockForProcess: PassedBy[%d]", int{stream_.passesBy()});
    // Only logged: differing formats in direct mode do not make the lock fail.
    if (inDirectMode(*properties_) && !sameFormat(input, output))
        log_.print(kLogError,
                   "LockForProcess: [ERROR] DirectMode OR Havra_DirectMode but input and output audio Format "
                   "not the same.");
    log_.print(kLogInfo, "LockForProcess: u32MaxFrameCount[%d] FramesPerSecond[%.2f]", maxFrames,
               double{GetFramesPerSecond()});
    log_.print(kLogInfo, "inFmt[%d Hz: %d ch: mask 0x%x] outFmt[%d Hz: %d ch: mask 0x%x]", input.sampleRate,
               input.channelCount, input.channelMask, output.sampleRate, output.channelCount,
               output.channelMask);
    return result;
}

HRESULT CAPOContainer::lockChain(const EfxFormat& input, const EfxFormat& output, uint32_t maxFrames) {
    // Comes before the chain is locked, so that the properties already hold the new channel
    // layouts while the modules take on their formats.
    properties_->LockFormats(input.channelMask, input.channelCount, output.channelMask, output.channelCount);
    if (!chain_.lock(input, output, formatChecker_.outputMode())) {
        log_.print(kLogError, "LockForProcess: [ERROR] Set Audio Format Failed");
        return E_FAIL;
    }

    const uint32_t rate = output.sampleRate;
    const uint32_t chainBlockSize = chain_.GetRequiredBlockSize();
    // The plan reconciles the block size that the chain needs with the most frames the engine will
    // pass in a call. If there is none, the connection is refused.
    const std::optional<BlockPlan> blocks = planBlocks(kind_, chainBlockSize, rate, maxFrames);
    if (!blocks)
        return APOERR_INVALID_CONNECTION_FORMAT;
    log_.print(kLogInfo, "LockForProcess: BlockSizeRequired[%d], BlockSizeEfx[%d] BlockSizeProcess[%d]",
               blocks->requiredFrames, blocks->moduleFrames, blocks->processingFrames);
    if (const HRESULT result = chain_.start(*blocks); FAILED(result))
        return result;

    IPropertyStore* const store = context_.endpointStore.get();
    stream_.prepare({
        .input = input,
        .output = output,
        .blocks = *blocks,
        .bypass = (chain_.isStandIn() && chainBlockSize == 1) ||
                  (rate > kMaxProcessedRate && sameFormat(input, output)),
        .crossFadeFrames = fadesIn(kind_) ? storedTimeInFrames(store, PKEY_QV_CrossfadeTimeMs, rate) : 0,
        .silenceFrames = storedTimeInFrames(store, PKEY_QV_SecondTimeMs, rate),
    });
    return S_OK;
}

// The reverse of locking: the base class goes first, so that the object no longer counts as locked
// when the chain is taken down. If it refuses, the chain stays as it is.
HRESULT CAPOContainer::UnlockForProcess() {
    const HRESULT result = CBaseAudioProcessingObject::UnlockForProcess();
    if (SUCCEEDED(result))
        unlockChain();
    return result;
}

// Also runs after a lock that failed at any step, so both calls must cope with a chain that was
// never fully locked or started.
void CAPOContainer::unlockChain() {
    chain_.unlock();
    properties_->UnlockFormats();
}

QVAPO_RT_CODE void CAPOContainer::APOProcess(UINT32, APO_CONNECTION_PROPERTY** inputs, UINT32,
                                             APO_CONNECTION_PROPERTY** outputs) {
    // Set anew in each call and put back at its end, because the thread belongs to the engine and
    // not to us.
    const ScopedFpuMode processingMode;
    if (isLocked())
        stream_.process(*inputs[0], *outputs[0]);
}

// The chain answers, as its modules may change the number of frames. Without one, before
// Initialize, the answer is 0.
QVAPO_RT_CODE UINT32 CAPOContainer::CalcInputFrames(UINT32 outputFrames) {
    return isInitialized() ? chain_.inputFramesFor(outputFrames) : 0;
}

QVAPO_RT_CODE UINT32 CAPOContainer::CalcOutputFrames(UINT32 inputFrames) {
    return isInitialized() ? chain_.outputFramesFor(inputFrames) : 0;
}

HRESULT CAPOContainer::GetApoNotificationRegistrationInfo(APO_NOTIFICATION_DESCRIPTOR** descriptors,
                                                          DWORD* count) {
    return notifications_.describeWanted(descriptors, count);
}

void CAPOContainer::HandleNotification(APO_NOTIFICATION* notification) {
    guarded([&] {
        // A null notification is ignored. As the method returns nothing, the engine does not learn
        // of a failure.
        if (notification)
            notifications_.handle(*notification);
        return S_OK;
    });
}

HRESULT CAPOContainer::OnPropertyChanged(AUDIO_SYSTEMEFFECTS_PROPERTYSTORE_TYPE type, PROPERTYKEY key) {
    return guarded([&] {
        notifications_.storeChanged(type, key);
        return S_OK;
    });
}

// Called by the enumerator that initialize registers with for older engines. Windows reports
// changes of every endpoint this way, so the device id is passed on along with the key.
HRESULT CAPOContainer::OnPropertyValueChanged(LPCWSTR deviceId, PROPERTYKEY key) {
    return guarded([&] { return notifications_.propertyChanged(deviceId, key); });
}

}  // namespace qvapo
