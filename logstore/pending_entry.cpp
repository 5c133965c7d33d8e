#include "logstore/pending_entry.h"

#include "common/entry_types.h"
#include "common/record_tags.h"
#include "host/module_references.h"
#include "logstore/change_count.h"
#include "logstore/code_page_text.h"
#include "logstore/line_writer.h"
#include "worker/work_queue.h"

namespace zelog {

std::uint8_t TypeSwitches[4];

namespace {

constexpr char16_t kConfigKeyPath[] = u"Zelto\\Configuration\\ZELOG";
constexpr const char16_t* kSwitchValueNames[kEntryTypeCount] = {
    u"Log-Success", u"Log-Informational", u"Log-Warning", u"Log-Error"};
constexpr std::uint32_t kConfigValueBufferBytes = 90;

// A 16-bit MaximumLength cannot be one more than a Length of 65535, so the longest stored
// information is one byte shorter; the line has far less room for it anyway.
constexpr std::uint32_t kLongestStoredInformation = 0xFFFEu;

bool IsTextGiven(const CountedString* text) {
  return text != nullptr && text->Buffer != nullptr && text->Length != 0;
}

// Reads the switch value's 32-bit number from a QueryConfigValue answer; the data offset comes
// from the store, so a number that would lie outside the buffer counts as off.
bool IsSwitchValueOn(const unsigned char* buffer) {
  std::uint32_t offset = 0;
  IHostServices_CopyMemory(HostServices, &offset,
                           buffer + offsetof(ConfigValueInformation, DataOffset), sizeof(offset));
  if (offset > kConfigValueBufferBytes - sizeof(std::uint32_t)) return false;
  std::uint32_t number = 0;
  IHostServices_CopyMemory(HostServices, &number, buffer + offset, sizeof(number));
  return number != 0;
}

}  // namespace

StatusCode ZELOG_CALL WriteEntry(ILogSink* /*self*/, EntryType type, const CountedString* source,
                                 const CountedString* status, const CountedString* information) {
  if (!IsTextGiven(source) || !IsTextGiven(status)) return LOG_E_INVALID_PARAMETER;
  if (information != nullptr && !IsTextGiven(information)) return LOG_E_INVALID_PARAMETER;
  std::uint64_t time = 0;
  IHostServices_GetTime(HostServices, &time);
  return QueueEntry(type, &time, source, status, information);
}

StatusCode QueueEntry(EntryType type, const std::uint64_t* time, const CountedString* source,
                      const CountedString* status, const CountedString* information) {
  if (type < kEntryTypeCount && TypeSwitches[type] == 0) return LOG_S_OK;

  CountedString stored = {};
  if (information != nullptr) {
    stored.Buffer = information->Buffer;
    stored.Length = static_cast<std::uint16_t>(
        FittingLength(information->Buffer, information->Length, kLongestStoredInformation));
  }
  std::uint32_t size = sizeof(PendingEntry);
  if (information != nullptr) size += std::uint32_t{stored.Length} + 2;
  PendingEntry* entry = static_cast<PendingEntry*>(IHostServices_Allocate(HostServices, size));
  if (entry == nullptr) return LOG_E_NO_MEMORY;

  entry->Tag = TAG_PENDING_ENTRY;
  entry->Type = type;
  entry->Time = *time;
  entry->SourceLength =
      CopyTextIntoField(entry->Source, kPendingSourceBytes, source->Buffer, source->Length);
  entry->StatusLength =
      CopyTextIntoField(entry->Status, kPendingStatusBytes, status->Buffer, status->Length);
  entry->Information = CountedString{};
  if (information != nullptr) {
    entry->Information.MaximumLength = static_cast<std::uint16_t>(stored.Length + 1);
    entry->Information.Buffer = reinterpret_cast<char*>(entry + 1);
    IHostServices_CopyCountedString(HostServices, &entry->Information, &stored);
  }

  // An entry still queued when the worker stops is never written, but it is freed.
  StatusCode posted = PostOwnedWork(0, WritePendingEntry, DiscardPendingEntry, entry);
  if (IsFailure(posted)) {
    IHostServices_Free(HostServices, entry);
  } else {
    NoteLogChange();
  }
  return posted;
}

StatusCode LoadTypeSwitches() {
  for (std::uint8_t& flag : TypeSwitches) flag = 0;
  HostConfigKey key = nullptr;
  StatusCode result = IHostServices_OpenConfigKey(HostServices, kConfigKeyPath, 0, &key);
  if (IsFailure(result)) return result;

  auto* buffer = static_cast<unsigned char*>(
      IHostServices_AllocateBuffer(HostServices, kConfigValueBufferBytes));
  if (buffer == nullptr) {
    result = LOG_E_NO_MEMORY;
  } else {
    for (EntryType type = 0; type < kEntryTypeCount; ++type) {
      std::uint32_t length = 0;
      result = IHostServices_QueryConfigValue(HostServices, key, kSwitchValueNames[type], buffer,
                                              kConfigValueBufferBytes, &length);
      if (!IsFailure(result) && IsSwitchValueOn(buffer)) TypeSwitches[type] = 1;
    }
    IHostServices_Free(HostServices, buffer);
  }
  IHostServices_CloseConfigKey(HostServices, key);
  return result;
}

}  // namespace zelog
