#include "framework/zelto_host/entries_route.h"

#include <string>

namespace zelto {

RouteAnswer AnswerEntriesPost(EntryIntake* intake, std::string_view body) {
  EntryIntake::BatchAnswer batch = intake->ReportLines(body);
  RouteAnswer answer;
  // 507 Insufficient Storage: the file could not hold what was sent (a full disk, most often).
  answer.status = batch.malformed != 0 ? 400
                  : batch.busy         ? 503
                  : batch.unconfirmed  ? 500
                  : batch.lost         ? 507
                                       : 200;
  answer.body = std::move(batch.text);
  answer.headers = {{"X-Malformed-Lines", std::to_string(batch.malformed)}};
  if (batch.busy) answer.headers.emplace_back("Retry-After", "1");
  return answer;
}

}  // namespace zelto
