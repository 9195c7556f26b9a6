/*
 * Emulates the amplifier end of the link: Handle records each request, picks any injected fault,
 * runs the request through Execute against a 64 KiB memory vector, frames the reply and then
 * spoils that frame as the fault asks. Memory is held twice: m_memory is the live state, and
 * m_stored is the copy mirrored into the memory file by Keep. Only WRITE_MEMORY and LOAD_SETUP go
 * through Keep, so parameter writes and level changes alter the live memory alone. The constructor
 * seeds memory from the model's template, or from the memory file when that holds a whole memory.
 * The identity comes from the options and is replaced on UPDATE_DONE after an MCU image write.
 */
#include "sim/VirtualDevice.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "core/link/CDSPSocket.h"
#include "core/link/Frame.h"
#include "core/model/BigEndian.h"
#include "core/model/DeviceImage.h"
#include "core/model/ParameterModel.h"
#include "core/platform/FileText.h"
#include "sim/VirtualTemplate.h"

namespace vantrel::sim {

namespace {

// The memory map the tool addresses; the parameter image layout comes from the model's own.
static_assert(kParamImageAddress == kDeviceImageAddress);
static_assert(kParamImageSize == kDeviceImageSize);
static_assert(kSetupImageOffset == kSetupImagesOffset);
static_assert(sim::kSetupImageSize == vantrel::kSetupImageSize);

// The identity block an MCU image carries lies in the parameter image's identity area.
static_assert(kIdentityBlockAddress >= kDeviceImageAddress + kIdentityAreaOffset &&
              kIdentityBlockAddress + kIdentityBlockSize <=
                  kDeviceImageAddress + kIdentityAreaOffset + kIdentityAreaSize);
// An MCU image is recognised only by a memory write that starts at this address.
constexpr std::size_t kMcuImageAddress = 0;

// Matches the six entries of m_levels; SetLevel refuses any output target at or above it.
constexpr std::size_t kOutputChannels = 6;
constexpr std::uint8_t kStatusOk = 0;
constexpr std::uint8_t kStatusRejected = 1;
constexpr std::uint8_t kStatusUnknownCommand = 0xFF;

// The request record is for tests and short sessions; a long-running sim keeps only the newest.
constexpr std::size_t kMaxRecordedRequests = 100000;
// Cap on the summed payload bytes of recorded requests, checked together with the request count in
// Record.
constexpr std::size_t kMaxRecordedBytes = 64u * 1024 * 1024;

// Absolute memory address of a setup's image, since SetupImageOffset is relative to the parameter
// image.
std::size_t SetupImageAddress(int setup) { return kDeviceImageAddress + SetupImageOffset(setup); }

// Request fields are little-endian: bytes 0x34, 0x12 read as 0x1234. Values inside memory are read
// big-endian instead (LoadBe32).
std::uint16_t GetLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void AppendLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Frame layout: two start bytes, command, little-endian payload length, payload, XOR check, end
// byte.
std::vector<std::uint8_t> MakeFrame(std::uint8_t command,
                                    const std::vector<std::uint8_t>& payload) {
    // Reply payloads are at most 65535 bytes: a memory read is limited to count + 4 <= 65535.
    std::vector<std::uint8_t> frame;
    frame.reserve(payload.size() + kFrameOverhead);
    frame.push_back(kFrameStart1);
    frame.push_back(kFrameStart2);
    frame.push_back(command);
    AppendLe16(frame, static_cast<std::uint16_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    // The check XORs every byte before it, start bytes and length included.
    std::uint8_t check = 0;
    for (std::uint8_t b : frame) check ^= b;
    frame.push_back(check);
    frame.push_back(kFrameEnd);
    return frame;
}

// Null for any other byte; Handle uses that to tell "unknown command" from "rejected", and
// Describe uses it to fall back to hex.
const char* CommandName(std::uint8_t command) {
    switch (command) {
        case CMD_WRITE_PARAMS:
            return "WRITE_PARAMS";
        case CMD_IDENTIFY:
            return "IDENTIFY";
        case CMD_READ_STATUS:
            return "READ_STATUS";
        case CMD_WRITE_MEMORY:
            return "WRITE_MEMORY";
        case CMD_READ_MEMORY:
            return "READ_MEMORY";
        case CMD_LOAD_SETUP:
            return "LOAD_SETUP";
        case CMD_SET_LEVEL:
            return "SET_LEVEL";
        case CMD_UPDATE_DONE:
            return "UPDATE_DONE";
        case CMD_WRITE_FIRMWARE:
            return "WRITE_FIRMWARE";
        default:
            return nullptr;
    }
}

// One log phrase per request, cut off by snprintf at 95 characters. For example, READ_MEMORY with
// payload 00 10 20 00 gives "READ_MEMORY addr=4096 count=32". A payload of the wrong size falls
// through to "name length=n".
std::string Describe(std::uint8_t command, const std::vector<std::uint8_t>& payload) {
    char text[96];
    const std::size_t n = payload.size();
    const std::uint8_t* p = payload.data();
    const char* name = CommandName(command);
    if (name == nullptr) {
        std::snprintf(text, sizeof text, "COMMAND 0x%02X length=%zu", command, n);
        return text;
    }
    switch (command) {
        case CMD_WRITE_MEMORY:
        case CMD_READ_MEMORY:
            if (n >= 4) {
                std::snprintf(text, sizeof text, "%s addr=%u count=%u", name, GetLe16(p),
                              GetLe16(p + 2));
                return text;
            }
            break;
        case CMD_LOAD_SETUP:
            if (n == 1) {
                std::snprintf(text, sizeof text, "%s setup=%u", name, p[0]);
                return text;
            }
            break;
        case CMD_SET_LEVEL:
            if (n == 2) {
                std::snprintf(text, sizeof text, "%s target=0x%02X value=%u", name, p[0], p[1]);
                return text;
            }
            break;
        case CMD_WRITE_PARAMS:
            std::snprintf(text, sizeof text, "%s pairs=%zu", name, n / kPairSize);
            return text;
        case CMD_WRITE_FIRMWARE:
            std::snprintf(text, sizeof text, "%s bytes=%zu", name, n);
            return text;
        default:
            if (n == 0) return name;
            break;
    }
    std::snprintf(text, sizeof text, "%s length=%zu", name, n);
    return text;
}

}  // namespace

// Example: setup 2, pair 5 gives 0x56020005. Out-of-range arguments give 0, which no valid pair
// carries.
std::uint32_t VirtualControlWord(int setup, int pairIndex) {
    // 0x56 tag, setup in bits 16..23, pair in bits 0..15: unique per (setup, pair) and never zero.
    if (setup < 0 || setup >= kSetupCount || pairIndex < 0 ||
        static_cast<std::size_t>(pairIndex) >= kPairsPerSetup) {
        return 0;
    }
    return 0x5600'0000u | (static_cast<std::uint32_t>(setup) << 16) |
           static_cast<std::uint32_t>(pairIndex);
}

// Matches the name against FaultName of each listed fault; None is not listed, so "none" is
// refused. On failure `fault` is left as it was.
bool ParseFaultName(const std::string& name, Fault& fault) {
    static constexpr Fault kNamed[] = {Fault::StrayBytes,  Fault::WrongCheck,    Fault::WrongEnd,
                                       Fault::NoReply,     Fault::CloseMidReply, Fault::ZeroLength,
                                       Fault::ErrorStatus, Fault::WrongEcho,     Fault::Stall,
                                       Fault::Trickle};
    for (Fault f : kNamed) {
        if (name == FaultName(f)) {
            fault = f;
            return true;
        }
    }
    return false;
}

const char* FaultName(Fault fault) {
    switch (fault) {
        case Fault::None:
            return "none";
        case Fault::StrayBytes:
            return "stray";
        case Fault::WrongCheck:
            return "bad-check";
        case Fault::WrongEnd:
            return "bad-end";
        case Fault::NoReply:
            return "no-reply";
        case Fault::CloseMidReply:
            return "close-mid-reply";
        case Fault::ZeroLength:
            return "zero-length";
        case Fault::ErrorStatus:
            return "error-status";
        case Fault::WrongEcho:
            return "wrong-echo";
        case Fault::Stall:
            return "stall";
        case Fault::Trickle:
            return "trickle";
    }
    return "unknown";
}

// Entries are tried in injection order and the first match wins. A counted entry is decremented
// and erased at zero, while a negative count never changes. The fault is copied before the erase
// because the erase invalidates `it`.
Fault VirtualDevice::PickFault(std::uint8_t command) {
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->command != kAnyCommand && it->command != command) continue;
        // A wrong echo only exists for memory reads; other commands leave the entry alone.
        if (it->fault == Fault::WrongEcho && command != CMD_READ_MEMORY) continue;
        const Fault fault = it->fault;
        if (it->remaining > 0 && --it->remaining == 0) m_faults.erase(it);
        return fault;
    }
    return Fault::None;
}

void VirtualDevice::Record(std::uint8_t command, const std::vector<std::uint8_t>& payload,
                           std::chrono::steady_clock::time_point received) {
    m_requests.push_back({command, payload, received});
    m_recordedBytes += payload.size();
    // Drops the oldest requests until both caps hold. The byte cap always keeps at least the
    // newest request, even when its payload alone exceeds the cap.
    while (m_requests.size() > kMaxRecordedRequests ||
           (m_recordedBytes > kMaxRecordedBytes && m_requests.size() > 1)) {
        m_recordedBytes -= m_requests.front().payload.size();
        m_requests.pop_front();
    }
}

// Carries out the request; returns its reply payload and whether it was accepted.
bool VirtualDevice::Execute(std::uint8_t command, const std::vector<std::uint8_t>& payload,
                            bool wrongEcho, std::vector<std::uint8_t>& reply) {
    // `status` makes the reply a single status byte and reports whether that status is OK.
    const std::size_t n = payload.size();
    const std::uint8_t* p = payload.data();
    auto status = [&](std::uint8_t value) {
        reply.assign(1, value);
        return value == kStatusOk;
    };
    switch (command) {
        case CMD_WRITE_PARAMS:
            return status(WriteParams(payload));
        case CMD_IDENTIFY:
            reply.assign(m_identity.begin(), m_identity.end());
            return true;
        case CMD_READ_STATUS: {
            // Eight bytes: voltage, temperature, protection, a zero, then the runtime as a
            // big-endian count of 10-minute units; the default 1230 minutes gives 123.
            reply = {m_options.voltage, m_options.temperature, m_options.protection, 0, 0, 0, 0, 0};
            StoreBe32(&reply[4], m_options.runtimeMinutes / 10);
            return true;
        }
        case CMD_WRITE_MEMORY: {
            const std::size_t address = n >= 4 ? GetLe16(p) : 0;
            const std::size_t count = n >= 4 ? GetLe16(p + 2) : 0;
            // The payload must be address, count and exactly `count` data bytes, ending within
            // memory. Example: address 0xFFF0 with count 0x20 ends at 0x10010 and is refused.
            // Refusals answer with the status and a zero count.
            if (n < 4 || n != 4 + count || address + count > kMemorySize) {
                reply = {kStatusRejected, 0, 0};
                return false;
            }
            // Kept before the live copy, so a write the file refused leaves the live memory
            // unchanged as well.
            if (!Keep(address, p + 4, count)) {
                reply = {kStatusRejected, 0, 0};
                return false;
            }
            std::copy(p + 4, p + n, m_memory.begin() + static_cast<std::ptrdiff_t>(address));
            // An MCU image takes its identity block along; the new firmware reports it once
            // the update is done. Setup stores also cover the block but never arm this.
            if (address == kMcuImageAddress &&
                count >= kIdentityBlockAddress + kIdentityBlockSize) {
                m_mcuImageWritten = true;
            }
            // The value is the count written; an empty write reports 1 so that success is
            // always non-zero.
            reply = {kStatusOk};
            AppendLe16(reply, static_cast<std::uint16_t>(count == 0 ? 1 : count));
            return true;
        }
        case CMD_READ_MEMORY: {
            // The payload must be exactly address and count. Limiting count + 4 to 65535 keeps the
            // reply length within MakeFrame's 16-bit field.
            const std::size_t address = n == 4 ? GetLe16(p) : 0;
            const std::size_t count = n == 4 ? GetLe16(p + 2) : 0;
            if (n != 4 || address + count > kMemorySize || count + 4 > 65535) {
                return status(kStatusRejected);
            }
            // The reply echoes the request's address and count ahead of the data.
            reply.assign(p, p + 4);
            // Only the echoed count changes; the data that follows is still `count` bytes.
            if (wrongEcho) {
                const std::uint16_t wrong = static_cast<std::uint16_t>(count + 1);
                reply[2] = static_cast<std::uint8_t>(wrong & 0xFF);
                reply[3] = static_cast<std::uint8_t>(wrong >> 8);
            }
            const auto from = m_memory.begin() + static_cast<std::ptrdiff_t>(address);
            reply.insert(reply.end(), from, from + static_cast<std::ptrdiff_t>(count));
            return true;
        }
        case CMD_LOAD_SETUP:
            // Short-circuiting reads p[0] only once the size is 1. The setup byte is kept in the
            // file before it reaches live memory.
            if (n != 1 || p[0] >= kSetupCount || !Keep(kActiveSetupAddress, p, 1)) {
                return status(kStatusRejected);
            }
            m_memory[kActiveSetupAddress] = p[0];
            return status(kStatusOk);
        case CMD_SET_LEVEL:
            return status(SetLevel(payload));
        case CMD_UPDATE_DONE:
            // Adopts the identity block from memory only after an MCU image write since the last
            // UPDATE_DONE. The reply is OK either way.
            if (m_mcuImageWritten) {
                std::copy_n(m_memory.begin() + kIdentityBlockAddress, kIdentityBlockSize,
                            m_identity.begin());
                m_mcuImageWritten = false;
            }
            return status(kStatusOk);
        case CMD_WRITE_FIRMWARE:
            // The firmware is held apart from memory, so it never reaches the memory file.
            m_firmware = payload;
            return status(kStatusOk);
        default:
            // Unknown commands answer with the one-byte status 0xFF and count as not accepted.
            status(kStatusUnknownCommand);
            return false;
    }
}

// Each pair is a big-endian control word followed by its value bytes, up to kPairSize. Only the
// value part is copied, so the control word in memory stays as it was. The changes reach live
// memory only, not m_stored.
std::uint8_t VirtualDevice::WriteParams(const std::vector<std::uint8_t>& payload) {
    // Control words are looked up in memory as it is now, so words the tool rewrote with
    // WRITE_MEMORY count; the first pair holding a word wins.
    std::unordered_map<std::uint32_t, std::size_t> where;
    where.reserve(kSetupCount * kPairsPerSetup);
    // Maps every control word found in every setup image to its address; emplace keeps the first
    // address when a word repeats.
    for (int s = 0; s < kSetupCount; ++s) {
        for (std::size_t pair = 0; pair < kPairsPerSetup; ++pair) {
            const std::size_t at = SetupImageAddress(s) + kPairSize * pair;
            where.emplace(LoadBe32(&m_memory[at]), at);
        }
    }
    // Pairs with an unknown word are skipped while the rest are still applied, yet the reply is
    // then rejected. A trailing partial pair is ignored and makes the reply rejected too.
    bool ok = !payload.empty() && payload.size() % kPairSize == 0;
    for (std::size_t i = 0; i + kPairSize <= payload.size(); i += kPairSize) {
        const auto it = where.find(LoadBe32(&payload[i]));
        if (it == where.end()) {
            ok = false;
            continue;
        }
        std::copy(payload.begin() + static_cast<std::ptrdiff_t>(i + 4),
                  payload.begin() + static_cast<std::ptrdiff_t>(i + kPairSize),
                  m_memory.begin() + static_cast<std::ptrdiff_t>(it->second + 4));
    }
    return ok ? kStatusOk : kStatusRejected;
}

std::uint8_t VirtualDevice::SetLevel(const std::vector<std::uint8_t>& payload) {
    if (payload.size() != 2) return kStatusRejected;
    const std::uint8_t target = payload[0];
    const std::uint8_t value = payload[1];
    // The noise-killer target writes one memory byte and bypasses the output range check.
    if (target == kNoiseKillerTarget) {
        m_memory[kNoiseKillerAddress] = value;
        return kStatusOk;
    }
    if (target >= kOutputChannels) return kStatusRejected;
    // Outputs 0..5 are tracked in m_levels; those below kImageChannelCount are also mirrored into
    // the active setup's switch record.
    m_levels[target] = value;
    // The switch records exist for four setups of four channels; an active setup byte that
    // was overwritten with something else has no record to update.
    const std::size_t active = m_memory[kActiveSetupAddress];
    if (target < kImageChannelCount && active < kSetupCount) {
        m_memory[kDeviceImageAddress + SwitchRecordOffset(static_cast<int>(active), target) +
                 kSwitchLevel] = value;
    }
    return kStatusOk;
}

DeviceReply VirtualDevice::Handle(std::uint8_t command, const std::vector<std::uint8_t>& payload,
                                  std::chrono::steady_clock::time_point received) {
    // Every request is recorded and numbered before any fault is picked, including those later
    // refused or unanswered.
    Record(command, payload, received);
    const std::size_t number = ++m_requestNumber;
    const Fault fault = PickFault(command);
    // The reply command is the request command with its top bit set: 0x05 answers as 0x85.
    const std::uint8_t replyCommand = static_cast<std::uint8_t>(command | 0x80);

    DeviceReply outcome;
    std::vector<std::uint8_t> reply;
    const char* result = nullptr;
    // ErrorStatus skips Execute, so memory, levels and identity stay untouched; the reply is the
    // one byte kStatusRejected.
    if (fault == Fault::ErrorStatus) {
        // The amplifier refused: the request is not carried out.
        reply.assign(1, kStatusRejected);
    } else if (Execute(command, payload, fault == Fault::WrongEcho, reply)) {
        result = "ok";
    } else {
        // `result` is read only when no fault fired, so the null it keeps under ErrorStatus is
        // never printed.
        result = CommandName(command) == nullptr ? "unknown command" : "rejected";
    }
    // Every other fault spoils only the reply: the request itself took effect.
    std::vector<std::uint8_t> frame = MakeFrame(replyCommand, reply);
    switch (fault) {
        case Fault::None:
        case Fault::ErrorStatus:
        case Fault::WrongEcho:
            break;
        case Fault::StrayBytes:
            // The stray bytes go before the start bytes; the frame behind them is intact.
            frame.insert(frame.begin(), {0x00, 0x75, 0x13});
            break;
        case Fault::WrongCheck:
            // The byte before the end byte is the check; flipping its low bit invalidates it.
            frame[frame.size() - 2] ^= 1;
            break;
        case Fault::WrongEnd:
            frame.back() = 0x0C;
            break;
        case Fault::NoReply:
            frame.clear();
            break;
        case Fault::CloseMidReply:
        case Fault::Stall:
            // Integer halving: a 7-byte frame sends its first 3 bytes.
            frame.resize(frame.size() / 2);  // frames are at least 7 bytes: 3 or more sent
            outcome.delivery = fault == Fault::Stall ? Delivery::ThenStall : Delivery::ThenClose;
            break;
        case Fault::Trickle:
            outcome.delivery = Delivery::Trickle;
            break;
        case Fault::ZeroLength:
            // A well-formed empty frame of the reply command, although Execute already ran the
            // request.
            frame = MakeFrame(replyCommand, {});
            break;
    }
    outcome.bytes = std::move(frame);
    if (m_options.verbose) {
        // For example "#3 LOAD_SETUP setup=1 -> ok" or "#4 READ_STATUS -> fault stall".
        outcome.logLine = "#" + std::to_string(number) + " " + Describe(command, payload) + " -> " +
                          (fault == Fault::None ? result : "fault ") +
                          (fault == Fault::None ? "" : FaultName(fault));
    }
    return outcome;
}

// Kept in the memory file first: a write the file did not get is refused, as an amplifier whose
// flash write failed would refuse it.
bool VirtualDevice::Keep(std::size_t address, const std::uint8_t* bytes, std::size_t count) {
    // Works on a copy of m_stored and commits it only after the file write succeeds, so m_stored
    // and the file agree. With no memory file configured it always succeeds. Each call rewrites
    // the whole memory, not just the changed bytes.
    std::vector<std::uint8_t> stored = m_stored;
    std::copy(bytes, bytes + count, stored.begin() + static_cast<std::ptrdiff_t>(address));
    if (!m_options.memoryFile.empty() &&
        !WriteFileAtomic(m_options.memoryFile,
                         std::string_view(reinterpret_cast<const char*>(stored.data()),
                                          stored.size()))) {
        return false;
    }
    m_stored = std::move(stored);
    return true;
}

MemoryFileRead ReadMemoryFile(const std::string& file) {
    std::error_code ec;
    // A file that does not exist gives neither memory nor error. An existence check that itself
    // failed falls through to the read and reports that read's error.
    if (!std::filesystem::exists(file, ec) && !ec) return {};
    TextRead read = ReadTextFile(file, kMemorySize);
    if (!read.text) return {std::nullopt, read.error.empty() ? "cannot read " + file : read.error};
    // Anything but exactly kMemorySize bytes is refused, with its size in the reason.
    if (read.text->size() != kMemorySize) {
        return {std::nullopt, file + " is not a memory file of vantrel-sim (" +
                                  std::to_string(read.text->size()) + " bytes, not " +
                                  std::to_string(kMemorySize) + ")"};
    }
    return {std::vector<std::uint8_t>(read.text->begin(), read.text->end()), {}};
}

// A memory file that is missing or unreadable is ignored here and the template stays. m_stored
// starts equal to m_memory, so the first Keep writes the template bytes along with the change.
VirtualDevice::VirtualDevice(const SimOptions& options)
    : m_options(options), m_memory(BuildVirtualTemplate(options.model)) {
    if (!options.memoryFile.empty()) {
        if (MemoryFileRead kept = ReadMemoryFile(options.memoryFile); kept.memory) {
            m_memory = std::move(*kept.memory);
        }
    }
    m_stored = m_memory;
    // The last two bytes hold the first two family letters; a shorter family string leaves zeros.
    m_identity = {options.channels,
                  options.model,
                  options.mcuMain,
                  options.mcuSub,
                  options.dspMain,
                  options.dspSub,
                  0,
                  0};
    for (std::size_t i = 0; i < 2 && i < options.family.size(); ++i) {
        m_identity[6 + i] = static_cast<std::uint8_t>(options.family[i]);
    }
}

void VirtualDevice::InjectFault(std::uint8_t command, Fault fault, int count) {
    // A None fault or a zero count adds nothing; any negative count becomes -1, meaning for good.
    // New entries go last, so earlier entries win in PickFault.
    if (fault == Fault::None || count == 0) return;
    m_faults.push_back({command, fault, count < 0 ? -1 : count});
}

void VirtualDevice::ClearFaults() { m_faults.clear(); }

std::vector<std::uint8_t> VirtualDevice::ReadMemory(std::uint32_t address,
                                                    std::size_t count) const {
    // The read is clipped at the end of memory; a start beyond it gives nothing.
    if (address >= kMemorySize) return {};
    const std::size_t n = std::min(count, kMemorySize - address);
    const auto from = m_memory.begin() + static_cast<std::ptrdiff_t>(address);
    return {from, from + static_cast<std::ptrdiff_t>(n)};
}

// Changes the live and kept copies but not the file; the file receives these bytes with the next
// Keep. The write is clipped at the end of memory, and a null source is ignored.
void VirtualDevice::WriteMemory(std::uint32_t address, const std::uint8_t* bytes,
                                std::size_t count) {
    if (address >= kMemorySize || bytes == nullptr) return;
    const std::size_t n = std::min(count, kMemorySize - address);
    std::copy(bytes, bytes + n, m_memory.begin() + static_cast<std::ptrdiff_t>(address));
    std::copy(bytes, bytes + n, m_stored.begin() + static_cast<std::ptrdiff_t>(address));
}

std::vector<DeviceRequest> VirtualDevice::Requests() const {
    // Oldest first, limited to what Record's caps have kept.
    return {m_requests.begin(), m_requests.end()};
}

}  // namespace vantrel::sim
