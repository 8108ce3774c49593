/*
 * Tests two steps of watching clients: finding their processes, and reading a character out of one
 * process's memory. The scan tests give ClientScanner a scripted process list and a probe, then
 * check the count and the slots it writes into a ClientTable that can be kept from scan to scan.
 * The read tests build a client's memory byte by byte, run ReadCharacter over it and check both
 * the record and the calls made on the way. Each record starts with known values, because whatever
 * cannot be read has to leave them as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client/client_layout.hpp"
#include "client/read_character.hpp"
#include "client/scan_clients.hpp"
#include "support/probe_memory.hpp"

namespace qvo {
namespace {

using namespace layout_v1158;

struct Process {
  int32_t pid;
  std::string name;
};

// The machine's processes in listing order; a PID that is not listed has no name.
class FakeProcessList final : public ProcessList {
 public:
  void EnumerateProcesses(std::vector<int32_t>& ids) override {
    // Cleared first, so a caller that reuses its vector between scans gets just the current
    // listing.
    ids.clear();
    for (const Process& process : processes) ids.push_back(process.pid);
  }
  std::string ProcessName(int32_t pid) override {
    // The first entry with the PID wins, should a listing hold it twice.
    for (const Process& process : processes) {
      if (process.pid == pid) return process.name;
    }
    return {};
  }

  // Public so that a test can swap the listing between two scans of the same scanner.
  std::vector<Process> processes;
};

// The near misses in the cases below are written out by hand, so a change of kClientExecutable
// means choosing new ones.
const std::string kClient(kClientExecutable);

// PIDs run upwards from firstPid: Numbered(130, 5000, kClient) gives 5000 to 5129. A count of zero
// gives an empty list.
std::vector<Process> Numbered(int count, int32_t firstPid, const std::string& name) {
  std::vector<Process> processes;
  for (int i = 0; i < count; ++i) processes.push_back({firstPid + i, name});
  return processes;
}

// The first list is taken by value, so it is a copy that gets extended and returned.
std::vector<Process> Join(std::vector<Process> first, const std::vector<Process>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// `found` holds the expected PIDs in slot order, its first element belonging in slot 1.
struct ScanCase {
  const char* what;
  std::vector<Process> listing;
  std::vector<int32_t> found;
};

// Each case has its own scanner and table, so nothing remembered from one case can help or hide
// another.
TEST(ScanClients, FindsExactlyTheProcessesNamedLikeTheClientInListingOrder) {
  // In the last case the client is entry 300, behind 299 workers, so a scan that looked at only
  // the first 256 processes would miss it. In the third case 42 comes before 17, which shows that
  // the PIDs are not sorted.
  const ScanCase cases[] = {
      {"none", {{1, "init"}, {2, "bash"}}, {}},
      {"empty listing", {}, {}},
      {"two in listing order", {{9, "bash"}, {42, kClient}, {10, "sh"}, {17, kClient}}, {42, 17}},
      {"one capital letter", {{5, "Qvo_client.exe"}, {6, "qvo_Client.exe"}}, {}},
      {"upper case", {{5, "QVO_CLIENT.EXE"}}, {}},
      {"trailing blank", {{5, "qvo_client.exe "}}, {}},
      {"no extension", {{5, "qvo_client"}, {6, "qvo_client.ex"}}, {}},
      {"a path", {{5, "/opt/qvo_client.exe"}, {6, "xqvo_client.exe"}}, {}},
      {"empty names", {{5, ""}, {6, ""}, {7, kClient}}, {7}},
      {"client past position 256", Join(Numbered(299, 1000, "worker"), {{77, kClient}}), {77}},
  };
  for (const ScanCase& c : cases) {
    FakeProcessList processes;
    processes.processes = c.listing;
    test::ProbeMemory memory;
    ClientScanner scanner(processes, memory);
    ClientTable clients;

    const int32_t count = scanner.ScanClients(clients);

    EXPECT_EQ(count, static_cast<int32_t>(c.found.size())) << c.what;
    EXPECT_EQ(clients.clientCount, count) << c.what;
    // Slots count from 1, so found[i] is expected in slot i + 1 and slot 0 stays zero.
    for (size_t i = 0; i < c.found.size(); ++i) {
      EXPECT_EQ(clients.clientPids[i + 1], c.found[i]) << c.what << ", slot " << i + 1;
    }
    EXPECT_EQ(clients.clientPids[0], 0) << c.what;
  }
}

// A process named like the client is one only when its memory may be read: one denied
// (another user's) is left out and named to the user once while it stays listed; one gone
// since the listing is simply left out.
TEST(ScanClients, AClientIsOnlyAProcessOfThatNameWhoseMemoryMayBeRead) {
  FakeProcessList processes;
  test::ProbeMemory memory;
  // Collects each PID the scanner reports, repeats included, so being told twice would show.
  std::vector<int32_t> told;
  ClientScanner scanner(processes, memory, [&](int32_t pid) { told.push_back(pid); });
  ClientTable clients;
  processes.processes = {{1, "init"}, {11, kClient}, {22, kClient}, {33, kClient}, {44, kClient}};
  // PIDs without an entry can be opened. With 22 denied and 33 gone, 11 and 44 move up into slots
  // 1 and 2 without a gap.
  memory.errors = {{22, MemoryError::kAccessDenied}, {33, MemoryError::kNoProcess}};

  ASSERT_EQ(scanner.ScanClients(clients), 2);
  EXPECT_EQ(clients.clientPids[1], 11);
  EXPECT_EQ(clients.clientPids[2], 44);
  // PID 1 is missing from the list because the name is checked before the memory is opened.
  EXPECT_EQ(memory.opened, (std::vector<int32_t>{11, 22, 33, 44})) << "only the clients' names";
  EXPECT_EQ(told, (std::vector<int32_t>{22}));

  EXPECT_EQ(scanner.ScanClients(clients), 2);
  EXPECT_EQ(told, (std::vector<int32_t>{22})) << "told once while it stays listed";

  // This scan without 22 is what makes the scanner forget that it already told about it; the next
  // scan, which lists 22 again, then tells a second time.
  processes.processes = {{11, kClient}};
  scanner.ScanClients(clients);
  processes.processes = {{11, kClient}, {22, kClient}};
  EXPECT_EQ(scanner.ScanClients(clients), 1);
  EXPECT_EQ(told, (std::vector<int32_t>{22, 22})) << "a number listed again may be a new process";

  // The listing still holds 11 and 22, so with the denial lifted both are counted.
  memory.errors.clear();
  EXPECT_EQ(scanner.ScanClients(clients), 2) << "once readable, it counts";
}

TEST(ScanClients, NoClientKeepsTheSlotsOfTheLastScan) {
  FakeProcessList processes;
  test::ProbeMemory memory;
  ClientScanner scanner(processes, memory);
  ClientTable clients;
  processes.processes = {{11, kClient}, {22, kClient}};
  ASSERT_EQ(scanner.ScanClients(clients), 2);

  processes.processes = {{1, "init"}};
  EXPECT_EQ(scanner.ScanClients(clients), 0);

  // Only the count says that no client is left. The old PIDs stay in their slots, so code that
  // walks the slots must stop at clientCount.
  EXPECT_EQ(clients.clientCount, 0);
  EXPECT_EQ(clients.clientPids[1], 11);
  EXPECT_EQ(clients.clientPids[2], 22);
}

TEST(ScanClients, ThreeThenOneRefillsSlotOneAndLeavesSlotsTwoAndThree) {
  FakeProcessList processes;
  test::ProbeMemory memory;
  ClientScanner scanner(processes, memory);
  ClientTable clients;
  processes.processes = {{11, kClient}, {22, kClient}, {33, kClient}};
  ASSERT_EQ(scanner.ScanClients(clients), 3);

  processes.processes = {{1, "init"}, {22, kClient}};
  EXPECT_EQ(scanner.ScanClients(clients), 1);

  // The first scan left 11, 22, 33 in slots 1 to 3. The second finds only 22 and writes it to slot
  // 1, so 22 now stands in slots 1 and 2, and just the first of them counts. Slot 4 was not
  // reached by either scan.
  EXPECT_EQ(clients.clientCount, 1);
  EXPECT_EQ(clients.clientPids[1], 22);
  EXPECT_EQ(clients.clientPids[2], 22);
  EXPECT_EQ(clients.clientPids[3], 33);
  EXPECT_EQ(clients.clientPids[4], 0);
}

TEST(ScanClients, StopsAtTheHundredSlotsOfTheTable) {
  FakeProcessList processes;
  // There are 30 more clients than slots; the first 100 in listing order are kept and the rest
  // dropped.
  processes.processes = Numbered(130, 5000, kClient);
  test::ProbeMemory memory;
  ClientScanner scanner(processes, memory);
  ClientTable clients;
  // Given recognisable values beforehand, so that a scan that wrote to either field would show.
  clients.currentClient = 7;
  clients.lastClientCount = 3;

  EXPECT_EQ(scanner.ScanClients(clients), 100);

  EXPECT_EQ(clients.clientCount, 100);
  EXPECT_EQ(clients.clientPids[0], 0);
  // Slot 1 holds 5000 and slot 100 holds 5099.
  for (int32_t slot = 1; slot <= 100; ++slot) {
    EXPECT_EQ(clients.clientPids[static_cast<size_t>(slot)], 5000 + slot - 1) << slot;
  }
  // The index fields belong to the loop.
  EXPECT_EQ(clients.currentClient, 7);
  EXPECT_EQ(clients.lastClientCount, 3);
}

// Another process's memory as a map of single bytes: reads succeed only where every byte is
// mapped. Records every Open, Read and Close.
class FakeProcessMemory final : public ProcessMemory {
 public:
  // Equality covers the size as well, so a read at the right address but of the wrong width does
  // not match.
  struct ReadCall {
    uint64_t address;
    size_t size;
    friend bool operator==(const ReadCall&, const ReadCall&) = default;
  };

  // The attempt is logged even when it fails, but only a successful one allows reads afterwards.
  MemoryError Open(int32_t pid) override {
    openedPid = pid;
    log.push_back("open");
    if (openError == MemoryError::kNone) isOpen = true;
    return openError;
  }
  MemoryError Read(uint64_t address, void* buffer, size_t size) override {
    // Recorded before any check, so refused reads count as calls too. A closed process comes
    // first, then the error set by the test, and only then whether the bytes are mapped.
    reads.push_back({address, size});
    log.push_back("read");
    if (!isOpen) return MemoryError::kNoProcess;
    if (readError != MemoryError::kNone) return readError;
    return Copy(address, buffer, size) ? MemoryError::kNone : MemoryError::kUnreadable;
  }
  // Like the kernel's gathered read: fills pieces in order and stops at the first byte that
  // is not mapped, leaving what it filled so far.
  MemoryError ReadAll(std::span<const MemoryPiece> pieces) override {
    // Each call starts a list of its own, so a test can tell two gathered reads from one long one.
    gathers.emplace_back();
    log.push_back("gather");
    for (const MemoryPiece& piece : pieces) gathers.back().push_back({piece.address, piece.size});
    if (!isOpen) return MemoryError::kNoProcess;
    if (readError != MemoryError::kNone) return readError;
    for (const MemoryPiece& piece : pieces) {
      if (!Copy(piece.address, piece.buffer, piece.size)) return MemoryError::kUnreadable;
    }
    return MemoryError::kNone;
  }
  void Close() override {
    log.push_back("close");
    isOpen = false;
  }

  // Writing a byte also maps it; addresses that were never written stay unreadable.
  void Put(uint64_t address, const std::vector<uint8_t>& values) {
    for (size_t i = 0; i < values.size(); ++i) bytes[address + i] = values[i];
  }
  // Stores the lowest `width` bytes, lowest first: 0x8000 with width 2 becomes 00, 80. The width
  // must not exceed 4, since a 32-bit value cannot be shifted by 32 or more.
  void PutLittleEndian(uint64_t address, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes[address + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  void Unmap(uint64_t address) { bytes.erase(address); }

  // Bytes are written as they are found, so a failed copy leaves the part before the gap in the
  // buffer: with the third of four bytes unmapped, two are filled and the result is false.
  bool Copy(uint64_t address, void* buffer, size_t size) {
    auto* out = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < size; ++i) {
      const auto byte = bytes.find(address + i);
      if (byte == bytes.end()) return false;
      out[i] = byte->second;
    }
    return true;
  }

  std::map<uint64_t, uint8_t> bytes;
  MemoryError openError = MemoryError::kNone;
  MemoryError readError = MemoryError::kNone;  // every read's, once open (Linux opens lazily)
  bool isOpen = false;
  int32_t openedPid = 0;
  // Single and gathered reads are kept apart to show which way the reader took; `log` holds only
  // the kinds of call, in one common order.
  std::vector<ReadCall> reads;
  std::vector<std::vector<ReadCall>> gathers;
  std::vector<std::string> log;
};

// The reader cannot write into a client: the memory it is given offers no way to.
template <typename Memory>
concept CanWrite = requires(Memory& memory, uint64_t address, const void* data, size_t size) {
  memory.Write(address, data, size);
};
// Stops the build if ProcessMemory gains a Write that takes these arguments.
static_assert(!CanWrite<ProcessMemory>);

// Must not be zero, because a zero pointer stands for having no character object, and must fit the
// four bytes of the pointer.
constexpr uint32_t kObject = 0x02A00000;

// Pads with zeros up to kNameBytes and cuts longer text. The length comes from the string, so
// zeros inside the text are kept.
std::vector<uint8_t> NameBytes(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.resize(kNameBytes, 0);
  return bytes;
}

// Each test gets a fresh fixture, but the loops inside a test share its memory and record and must
// reset what an earlier round changed.
class ReadCharacterTest : public ::testing::Test {
 protected:
  // A client with a character object whose every byte is 0xEE, so a field read with the
  // wrong width or at the wrong offset shows.
  ReadCharacterTest() {
    memory.PutLittleEndian(kCharacterPointer, kObject, 4);
    // Fills from kHp through the two bytes of kSkillPoints, which therefore have to be the lowest
    // and the highest of the field offsets.
    memory.Put(kObject + kHp, std::vector<uint8_t>(kSkillPoints + 2 - kHp, 0xEE));
    memory.Put(kName, NameBytes("Tovrik"));
    stats = Before();
  }
  // Every field has a different value, so a field left alone can be told from one filled with its
  // neighbour's value.
  static CharacterStats Before() {
    CharacterStats before;
    before.name = "Before";
    before.level = 1;
    before.hp = 2;
    before.hpMax = 3;
    before.mp = 4;
    before.mpMax = 5;
    before.exp = 6;
    before.skillPoints = 7;
    before.strength = 8;
    before.intelligence = 9;
    return before;
  }
  void Field(uint32_t offset, uint32_t value, size_t width) {
    memory.PutLittleEndian(kObject + offset, value, width);
  }
  // The record is updated in place, so a second Read starts from what the first one left.
  ReadOutcome Read() { return ReadCharacter(memory, 4321, stats); }

  FakeProcessMemory memory;
  CharacterStats stats;
};

// One field of the character object, with a typical value and one at the edge of its width.
struct FieldCase {
  const char* name;
  uint32_t offset;
  size_t width;
  // A pointer to member lets one loop check all the fields.
  int32_t CharacterStats::*field;
  std::array<uint32_t, 2> stored;
  std::array<int32_t, 2> expected;
};

TEST_F(ReadCharacterTest, ReadsEveryFieldAtItsOffsetUnsignedOfItsWidthButExpSigned) {
  // The second column tests the sign: 0xFFFF in two bytes must give 65535 and not -1, while
  // 0x80000001 in the four bytes of exp must give -2147483647.
  const FieldCase fields[] = {
      {"hp", kHp, 2, &CharacterStats::hp, {1234, 0xFFFF}, {1234, 65535}},
      {"mp", kMp, 2, &CharacterStats::mp, {567, 0x8000}, {567, 32768}},
      {"hpMax", kHpMax, 2, &CharacterStats::hpMax, {2000, 0xFFFF}, {2000, 65535}},
      {"mpMax", kMpMax, 2, &CharacterStats::mpMax, {800, 0xFFFF}, {800, 65535}},
      {"level", kLevel, 1, &CharacterStats::level, {42, 0xFF}, {42, 255}},
      {"exp", kExp, 4, &CharacterStats::exp, {123456789, 0x80000001u}, {123456789, -2147483647}},
      {"strength", kStrength, 2, &CharacterStats::strength, {55, 0xFFFF}, {55, 65535}},
      {"intelligence", kIntelligence, 2, &CharacterStats::intelligence, {66, 0xFFFF}, {66, 65535}},
      {"skillPoints", kSkillPoints, 2, &CharacterStats::skillPoints, {77, 0xFFFF}, {77, 65535}},
  };
  // All nine are written before each read, so a field read too wide shows in its neighbour.
  for (const size_t column : {0u, 1u}) {
    for (const FieldCase& f : fields) Field(f.offset, f.stored[column], f.width);

    const ReadOutcome outcome = Read();

    EXPECT_TRUE(outcome.opened);
    EXPECT_EQ(outcome.error, MemoryError::kNone);
    EXPECT_EQ(memory.openedPid, 4321);
    EXPECT_EQ(stats.name, "Tovrik");
    for (const FieldCase& f : fields) {
      EXPECT_EQ(stats.*f.field, f.expected[column]) << f.name << ", column " << column;
    }
  }
}

struct NameCase {
  const char* what;
  std::vector<uint8_t> bytes;
  std::string name;
};

TEST_F(ReadCharacterTest, TheNameIsTheTwentyOneBytesWithEveryZeroLeftOut) {
  // Strings with a zero inside need an explicit length, or they would end at that zero. The zero
  // is dropped and does not end the name, so "abc", zero, "def" gives "abcdef". Twenty-one letters
  // leave no room for a closing zero, and 0xFC comes through unconverted.
  const NameCase cases[] = {
      {"three letters, then zeros", NameBytes("Abc"), "Abc"},
      {"a zero inside", NameBytes(std::string("abc\0def", 7)), "abcdef"},
      {"zeros first", NameBytes(std::string("\0\0xy", 4)), "xy"},
      {"twenty-one letters", NameBytes("ABCDEFGHIJKLMNOPQRSTU"), "ABCDEFGHIJKLMNOPQRSTU"},
      {"all zeros", NameBytes(""), ""},
      {"high bytes", NameBytes("G\xFCnther"), "G\xFCnther"},
  };
  for (const NameCase& c : cases) {
    memory.Put(kName, c.bytes);
    memory.Put(kName + kNameBytes, {'Z', 'Z'});  // past the name: never read
    // Without this, the case of all zeros could not show that an empty name is really stored.
    stats.name = "Old";
    Read();
    EXPECT_EQ(stats.name, c.name) << c.what;
  }
}

TEST_F(ReadCharacterTest, AnUnreadableNameByteRepeatsTheByteBeforeIt) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<uint32_t> unmapped;
    std::string name;
  };
  const Case cases[] = {
      {"after a letter", "ab?c", {2}, "abbc"}, {"two after a letter", "ab??c", {2, 3}, "abbbc"},
      {"the first byte", "?x", {0}, "x"},      {"after a zero", std::string("a\0?c", 4), {2}, "ac"},
      {"the whole name", "", {}, ""},
  };
  for (const Case& c : cases) {
    // Writes all the name bytes again, which also maps those the previous case took away.
    memory.Put(kName, NameBytes(c.text));
    for (const uint32_t offset : c.unmapped) memory.Unmap(kName + offset);
    if (c.text.empty()) {
      for (uint32_t i = 0; i < kNameBytes; ++i) memory.Unmap(kName + i);
    }
    Read();
    EXPECT_EQ(stats.name, c.name) << c.what;
  }
}

TEST_F(ReadCharacterTest, WithoutACharacterObjectTheNumbersStayAndTheNameIsStillRead) {
  for (const bool pointerReadable : {true, false}) {
    // The previous round has already replaced the name.
    stats = Before();
    if (pointerReadable) {
      memory.PutLittleEndian(kCharacterPointer, 0, 4);
    } else {
      for (uint32_t i = 0; i < 4; ++i) memory.Unmap(kCharacterPointer + i);
    }

    // A missing character object is not a failure to open: the process is there and its name can
    // be read.
    EXPECT_TRUE(Read().opened);

    CharacterStats expected = Before();
    expected.name = "Tovrik";
    EXPECT_EQ(stats, expected) << (pointerReadable ? "pointer 0" : "pointer unreadable");
    // With no object the base is 0, so the field offsets themselves become the addresses. Nothing
    // is mapped there, which is why the numbers stay.
    const FakeProcessMemory::ReadCall expAtZero{kExp, 4};
    EXPECT_NE(std::find(memory.reads.begin(), memory.reads.end(), expAtZero), memory.reads.end())
        << "fields read from address 0";
  }
}

TEST_F(ReadCharacterTest, AFieldThatCannotBeReadKeepsItsValue) {
  Field(kHp, 100, 2);
  Field(kMp, 50, 2);
  // Only the upper byte of hp is gone. Half a value must not be used, so hp keeps its 2, and the
  // fields after it are still read.
  memory.Unmap(kObject + kHp + 1);

  Read();

  EXPECT_EQ(stats.hp, Before().hp);
  EXPECT_EQ(stats.mp, 50);
}

TEST_F(ReadCharacterTest, AProcessThatCannotBeOpenedChangesNothingAndSaysWhy) {
  for (const MemoryError error : {MemoryError::kNoProcess, MemoryError::kAccessDenied}) {
    memory.openError = error;
    memory.reads.clear();

    const ReadOutcome outcome = Read();

    EXPECT_FALSE(outcome.opened);
    EXPECT_EQ(outcome.error, error);
    EXPECT_EQ(stats, Before());
    // After a failed open not even a single read is tried.
    EXPECT_TRUE(memory.reads.empty());
  }
}

// Where opening asks the system nothing, the first read tells: one read, then nothing more.
TEST_F(ReadCharacterTest, AProcessWhoseFirstReadIsRefusedChangesNothingAndSaysWhy) {
  for (const MemoryError error : {MemoryError::kNoProcess, MemoryError::kAccessDenied}) {
    memory.readError = error;
    // Cleared so that each round's log begins with its own open.
    memory.log.clear();

    const ReadOutcome outcome = Read();

    EXPECT_FALSE(outcome.opened);
    EXPECT_EQ(outcome.error, error);
    EXPECT_EQ(stats, Before());
    // These two errors end the reading at once, unlike kUnreadable, which leads to single reads.
    // The process is closed all the same.
    EXPECT_EQ(memory.log, (std::vector<std::string>{"open", "gather", "close"}));
  }
}

// The order matters, because the tests compare whole sequences; a change in the reader's field
// order has to be repeated here.
std::vector<FakeProcessMemory::ReadCall> FieldReads() {
  return {{kObject + kExp, 4},         {kObject + kLevel, 1},    {kObject + kHp, 2},
          {kObject + kHpMax, 2},       {kObject + kMp, 2},       {kObject + kMpMax, 2},
          {kObject + kSkillPoints, 2}, {kObject + kStrength, 2}, {kObject + kIntelligence, 2}};
}

// Two gathered reads when everything can be read; otherwise the single reads in their order:
// the pointer, the nine fields, the 21 name bytes.
TEST_F(ReadCharacterTest, GathersWhenEverythingReadsAndFallsBackToSingleReadsInOrder) {
  using Calls = std::vector<FakeProcessMemory::ReadCall>;
  const Calls first = {{kCharacterPointer, 4}, {kName, kNameBytes}};
  Calls nameBytes;
  for (uint32_t i = 0; i < kNameBytes; ++i) nameBytes.push_back({kName + i, 1});
  const Calls fields = FieldReads();
  // This makes 1 + 9 + 21 = 31 reads.
  Calls allSingle = {{kCharacterPointer, 4}};
  allSingle.insert(allSingle.end(), fields.begin(), fields.end());
  allSingle.insert(allSingle.end(), nameBytes.begin(), nameBytes.end());

  {
    SCOPED_TRACE("everything readable");
    memory = {};
    memory.PutLittleEndian(kCharacterPointer, kObject, 4);
    memory.Put(kObject + kHp, std::vector<uint8_t>(kSkillPoints + 2 - kHp, 0xEE));
    memory.Put(kName, NameBytes("Tovrik"));
    Read();
    // Two gathers are needed because the field addresses depend on the pointer that the first one
    // brings.
    EXPECT_EQ(memory.gathers, (std::vector<Calls>{first, fields}));
    EXPECT_TRUE(memory.reads.empty());
    EXPECT_EQ(memory.log, (std::vector<std::string>{"open", "gather", "gather", "close"}));
  }
  {
    SCOPED_TRACE("a name byte unreadable");
    // The last name byte makes the first gather fail. The pointer was already copied by then, yet
    // it is read again singly and no second gather is tried.
    memory.Unmap(kName + 20);
    memory.gathers.clear();
    memory.log.clear();
    Read();
    EXPECT_EQ(memory.gathers, (std::vector<Calls>{first}));
    EXPECT_EQ(memory.reads, allSingle);
    EXPECT_EQ(memory.log.back(), "close");
  }
  {
    SCOPED_TRACE("no character object");
    memory.Put(kName + 20, {0});
    memory.PutLittleEndian(kCharacterPointer, 0, 4);
    memory.gathers.clear();
    memory.reads.clear();
    Read();
    // Here the first gather succeeds, so the name is not read again. Only the second fails, at the
    // bare offsets, and just the nine fields are repeated one by one.
    Calls lowFields;
    for (const auto& [address, size] : fields) lowFields.push_back({address - kObject, size});
    EXPECT_EQ(memory.gathers, (std::vector<Calls>{first, lowFields}));
    EXPECT_EQ(memory.reads, lowFields);
  }
}

// Whichever way the reads went, the record is the one the single reads give.
TEST_F(ReadCharacterTest, PartlyFilledGatheredReadsNeverLeakIntoTheRecord) {
  Field(kExp, 0x01020304, 4);
  memory.Unmap(kObject + kIntelligence + 1);  // the last field fails after the others landed
  memory.Unmap(kName + 6);
  Read();
  // Intelligence alone keeps its old 9. The other untouched bytes of the object are 0xEE, so level
  // reads 238 and the two-byte fields 61166.
  CharacterStats expected = Before();
  expected.exp = 0x01020304;
  expected.level = 0xEE;
  expected.hp = expected.hpMax = expected.mp = expected.mpMax = 0xEEEE;
  expected.skillPoints = expected.strength = 0xEEEE;
  expected.name = "Tovrikk";  // the unreadable seventh byte repeats the sixth
  EXPECT_EQ(stats, expected);
}

}  // namespace
}  // namespace qvo
