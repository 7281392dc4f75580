/*
 * Drives the functions that read and change an endpoint's format, speaker masks, stores, default
 * role and visibility through the Windows policy service. A fake service is registered as the COM
 * class, so the functions under test create and call it as they would the real one, and the tests
 * then inspect the state it recorded. The fixture is instantiated for both interface variants,
 * with a fake that answers to just one of them at a time. Two further checks cover the vtable
 * layout and the absence of the service.
 */
#include "Container/Device/EndpointFormat.h"

#include <gtest/gtest.h>

#include "Container/Device/EndpointPolicyStore.h"
#include "Container/Device/FakePolicy.h"
#include "Container/Properties/StoreValue.h"
#include "Module/Keys/CommonKeys.h"

namespace qvapo::test {
namespace {

/// The slot of a virtual function. In this compiler's pointer to one stands its byte offset, plus 1.
template <class Method>
size_t slotOf(Method method) {
    // The division also drops the added 1: with 8-byte pointers slot 4 is stored as 33, and 33 / 8
    // is 4.
    return std::bit_cast<std::array<size_t, 2>>(method)[0] / sizeof(void*);
}

template <class Interface>
std::vector<size_t> slotsOf() {
    return {slotOf(&Interface::GetDeviceFormat),    slotOf(&Interface::SetDeviceFormat),
            slotOf(&Interface::GetPropertyValue),   slotOf(&Interface::SetPropertyValue),
            slotOf(&Interface::SetDefaultEndpoint), slotOf(&Interface::SetEndpointVisibility)};
}

TEST(PolicyClient, CallsTheSlotsThatWindowsHas) {
    // Slots 0 to 2 belong to IUnknown. The second interface has one more function before
    // SetDeviceFormat, which shifts that and the later ones by one. A wrong slot would call a
    // different function with these arguments.
    EXPECT_EQ(slotsOf<IPolicyConfigA>(), (std::vector<size_t>{4, 5, 10, 11, 12, 13}));
    EXPECT_EQ(slotsOf<IPolicyConfigB>(), (std::vector<size_t>{4, 6, 11, 12, 13, 14}));
}

TEST(PolicyClient, WithoutTheServiceEverythingFails) {
    ComPtr<IEndpointPolicyStore> store;
    EXPECT_EQ(OpenFxPolicyStore(L"id", store.put()), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(SetSpeakerConfiguration(L"id", 0x3, TRUE), REGDB_E_CLASSNOTREG);
    // An empty mask is refused before the service is asked for, or the result would be the class
    // error seen above.
    EXPECT_EQ(SetSpeakerConfiguration(L"id", 0, TRUE), E_INVALIDARG);
}

template <class Interface>
class EndpointFormat : public testing::Test {
protected:
    /// Channels, rate, bytes a second, bytes a frame, container bits, valid bits, mask.
    std::vector<uint32_t> fields() const {
        const auto& [wave, samples, mask, subFormat] = policy->format;
        return {wave.nChannels,
                wave.nSamplesPerSec,
                wave.nAvgBytesPerSec,
                wave.nBlockAlign,
                wave.wBitsPerSample,
                samples.wValidBitsPerSample,
                mask};
    }

    std::optional<uint32_t> stored(const Key<uint32_t>& key) const {
        // FALSE selects the endpoint's own store, not the one for effects.
        return readStoreValue(&policy->store(FALSE), key);
    }

    // Creating the fake registers the class, so it must exist before a test calls a function that
    // needs the service.
    const ComPtr<FakePolicy<Interface>> policy = makeCom<FakePolicy<Interface>>(makeCom<engine::Endpoint>());
    const LPCWSTR id = policy->endpoint->id().c_str();
};

using Interfaces = testing::Types<IPolicyConfigA, IPolicyConfigB>;
TYPED_TEST_SUITE(EndpointFormat, Interfaces);

TYPED_TEST(EndpointFormat, ASpeakerConfigurationSetsTheFormatAndBothSpeakerMasks) {
    EXPECT_EQ(SetSpeakerConfiguration(this->id, 0x3F, FALSE), S_OK);
    // Six channels of 2 bytes make a 12-byte frame, and 12 * 48000 is 576000 bytes a second.
    EXPECT_EQ(this->fields(), (std::vector<uint32_t>{6, 48000, 576000, 12, 16, 16, 0x3F}));
    EXPECT_EQ(this->stored(kPhysicalSpeakersKey), 0x3Fu);
    // Without full-range speakers only the low frequency bit, 0x8, is left of 0x3F.
    EXPECT_EQ(this->stored(kFullRangeSpeakersKey), 0x8u);

    EXPECT_EQ(SetSpeakerConfiguration(this->id, 0x33, TRUE), S_OK);
    EXPECT_EQ(this->stored(kFullRangeSpeakersKey), 0x33u);

    // Property writes now fail while format changes still work. The call reports this half success
    // as S_FALSE, and the new mask is in force.
    this->policy->readOnly = true;
    uint32_t mask = 0;
    EXPECT_EQ(SetDeviceChannelMask(this->id, 0x63F, 0x3, 0x3), S_FALSE);
    EXPECT_EQ(GetDeviceChannelMask(this->id, &mask), S_OK);
    EXPECT_EQ(mask, 0x63Fu);
}

TYPED_TEST(EndpointFormat, OnlyTheSampleFormatRetriesWithALargerContainer) {
    // The fake refuses 24-bit containers. The retry puts the 24 valid bits into 32, so a stereo
    // frame takes 8 bytes and a second 8 * 96000 = 768000.
    this->policy->refusedBits = 24;
    EXPECT_EQ(SetDeviceFormatDetails(this->id, 96000, 24, KSDATAFORMAT_SUBTYPE_PCM), E_INVALIDARG);
    EXPECT_EQ(SetDeviceSampleFormat(this->id, 96000, 24), S_OK);
    EXPECT_EQ(this->fields(), (std::vector<uint32_t>{2, 96000, 768000, 8, 32, 24, 0x3}));

    uint32_t rate = 0;
    uint16_t bits = 0;
    GUID subFormat{};
    EXPECT_EQ(GetDeviceSampleFormat(this->id, &rate, &bits), S_OK);
    // Reading gives back the valid bits, 24, not the 32 of the container.
    EXPECT_EQ(std::tie(rate, bits), std::tuple(96000u, 24));
    EXPECT_EQ(SetDeviceFormatDetails(this->id, 44100, 32, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), S_OK);
    EXPECT_EQ(GetDeviceFormatDetails(this->id, &rate, &bits, &subFormat), S_OK);
    EXPECT_EQ(std::tie(rate, bits, subFormat), std::tuple(44100u, 32, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT));
}

TYPED_TEST(EndpointFormat, RefusesAFormatThatIsPlainOrCannotBeRead) {
    uint32_t mask = 7;
    EXPECT_EQ(GetDeviceChannelMask(L"another", &mask), E_INVALIDARG);
    // A plain format without an extension has no mask or subformat to read or keep. The getter
    // then leaves the caller's 7 as it was.
    this->policy->format.Format.wFormatTag = WAVE_FORMAT_PCM;
    this->policy->format.Format.cbSize = 0;
    EXPECT_EQ(GetDeviceChannelMask(this->id, &mask), E_FAIL);
    EXPECT_EQ(SetDeviceSampleFormat(this->id, 48000, 16), E_FAIL);
    EXPECT_EQ(mask, 7u);
}

TYPED_TEST(EndpointFormat, ReachesEachStoreAndTheEndpointsSettings) {
    ComPtr<IEndpointPolicyStore> own, effects;
    // The temporary string dies with this statement, so the store needs its own copy of the ID for
    // the reads further down.
    ASSERT_EQ(OpenEndpointPolicyStore(std::wstring(this->id).c_str(), own.put()), S_OK);
    ASSERT_EQ(OpenFxPolicyStore(this->id, effects.put()), S_OK);
    const PropVariant one(1u), two(2u);
    // Different values under the same key show that the two stores are not mixed up.
    own->SetValue(PKEY_QV_LogLevel, &one);
    effects->SetValue(PKEY_QV_LogLevel, &two);
    EXPECT_EQ(this->stored(PKEY_QV_LogLevel), 1u);
    EXPECT_EQ(readStoreValue(own.get(), PKEY_QV_LogLevel), 1u);
    EXPECT_EQ(readStoreValue(effects.get(), PKEY_QV_LogLevel), 2u);

    SetDefaultAudioEndpoint(this->id, eCommunications);
    SetAudioEndpointVisibility(this->id, FALSE);
    EXPECT_EQ(this->policy->role, eCommunications);
    EXPECT_FALSE(this->policy->visible);
}

}  // namespace
}  // namespace qvapo::test
