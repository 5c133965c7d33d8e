#include "framework/zelto_host/entries_route.h"

#include <string>

namespace zelto {

RouteAnswer AnswerEntriesPost(EntryIntake* intake, std::string_view body) {
  EntryIntake::BatchAnswer batch = intake->ReportLines(body);
  RouteAnswer answer;
  // 200 only when every line is written, or left out as the configuration switches its type
  // off. Lines refused for memory (or at a stop) are worth sending again: 503 with Retry-After,
  // and the per-line answers say which. 507 Insufficient Storage: the file could not hold what
  // was sent (a full disk, most often).
  const bool again = batch.busy || (batch.refused != 0 && batch.refused == batch.refused_for_now);
  answer.status = batch.malformed != 0 ? 400
                  : again              ? 503
                  : batch.refused != 0 ? 500
                  : batch.unconfirmed  ? 500
                  : batch.lost         ? 507
                                       : 200;
  answer.body = std::move(batch.text);
  answer.headers = {{"X-Malformed-Lines", std::to_string(batch.malformed)},
                    {"X-Switched-Off-Lines", std::to_string(batch.switched_off)},
                    {"X-Refused-Lines", std::to_string(batch.refused)}};
  if (again) answer.headers.emplace_back("Retry-After", "1");
  return answer;
}

}  // namespace zelto
