/*
 * Renders the QueueStatus from ReadQueueStatus either as plain-text tables or as one JSON object,
 * and RunStatus writes it out. The table form builds rows of cells, which Table pads into columns.
 * The JSON form is assembled by string concatenation, with every text passed through JsonString,
 * which escapes quotes, backslashes, control bytes and bytes that are not valid UTF-8. Negative
 * ages, and process ids of zero or below, mean absent: they show as "-" in tables and as null in
 * JSON. Nodes appear in the order of status.nodes, and any listed problem makes RunStatus return
 * kExitTrouble.
 */
#include "driver/status.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "outbound/outbound_area.h"
#include "support/console.h"
#include "support/platform/platform.h"

namespace bundor {

namespace {

using Row = std::vector<std::string>;

// The rows as columns padded to their widest cell, two spaces apart: a
// column whose letter in `align` is "l" to the left, any other to the
// right. Trailing blanks are dropped.
std::string Table(const std::vector<Row>& rows, const std::string& align) {
  // widths has one slot per letter of align, so no row may have more cells than align has letters.
  std::vector<size_t> widths(align.size(), 0);
  for (const Row& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      widths[i] = std::max(widths[i], row[i].size());
    }
  }
  std::string text;
  for (const Row& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      // A cell is padded to its column's width: "12" in a column as wide as "Packets" gets 5
      // spaces.
      const std::string pad(widths[i] - row[i].size(), ' ');
      if (i > 0) line += "  ";
      // Right alignment puts the padding before the cell text.
      line += align[i] == 'l' ? row[i] + pad : pad + row[i];
    }
    // Trailing blanks are trimmed. A row of only blanks gives npos + 1 = 0 and so an empty line.
    text += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
  }
  return text;
}

// "45s", "12m", "3h" or "2d": the largest whole unit; "-" for none.
std::string AgeText(int64_t seconds) {
  // A negative age means unknown.
  if (seconds < 0) return "-";
  if (seconds < 60) return std::to_string(seconds) + "s";
  // Division truncates, so 119 seconds shows as "1m" and 3599 as "59m".
  if (seconds < 3600) return std::to_string(seconds / 60) + "m";
  if (seconds < 86400) return std::to_string(seconds / 3600) + "h";
  return std::to_string(seconds / 86400) + "d";
}

// Count, bytes and oldest age as three cells.
Row GroupCells(const FileGroup& group) {
  return {std::to_string(group.count), std::to_string(group.bytes),
          AgeText(group.oldest_age)};
}

Row Joined(Row row, const Row& more) {
  row.insert(row.end(), more.begin(), more.end());
  return row;
}

std::string PacketTable(const QueueStatus& status) {
  std::vector<Row> rows = {{"Node", "Packets", "Bytes", "Oldest", "Held"}};
  for (const auto& entry : status.nodes) {
    const NodeQueue& node = entry.second;
    // Nodes without packets get no row. If only the header is left, the table becomes "no
    // packets".
    if (node.packets.count == 0) continue;
    rows.push_back(Joined(Joined({node.text}, GroupCells(node.packets)),
                          {node.held ? "NOPACK" : ""}));
  }
  if (rows.size() == 1) return "no packets\n";
  return Table(rows, "lrrrl");
}

std::string OutboundTable(const QueueStatus& status) {
  std::vector<Row> rows = {{"Node", "Flavour", "Bundles", "Bytes", "Oldest",
                            "Files", "Bytes", "Oldest"}};
  for (const auto& entry : status.nodes) {
    // There is one row per flavour, so a node with no flavours shows nothing here.
    for (const FlavourQueue& queue : entry.second.flavours) {
      rows.push_back(
          Joined(Joined({entry.second.text, FlavourWord(queue.flavour)},
                        GroupCells(queue.bundles)),
                 GroupCells(queue.files)));
    }
  }
  if (rows.size() == 1) return "no bundles or files\n";
  return Table(rows, "llrrrrrr");
}

const char* OwnerWord(FlagOwner owner) {
  switch (owner) {
    case FlagOwner::kAlive:
      return "alive";
    case FlagOwner::kGone:
      return "gone";
    case FlagOwner::kUnknown:
      break;
  }
  return "unknown";
}

std::string FlagTable(const QueueStatus& status) {
  std::vector<Row> rows = {
      {"Busy flag", "Node", "Process", "Program", "Host", "Age", "Owner"}};
  for (const FlagStatus& flag : status.flags) {
    // A pid of zero or below, or an empty program or host, shows as "-".
    rows.push_back({flag.path, flag.node,
                    flag.pid > 0 ? std::to_string(flag.pid) : "-",
                    flag.program.empty() ? "-" : flag.program,
                    flag.host.empty() ? "-" : flag.host, AgeText(flag.age),
                    OwnerWord(flag.owner)});
  }
  if (rows.size() == 1) return "no busy flags\n";
  return Table(rows, "llrllrl");
}

std::string InboundTable(const QueueStatus& status) {
  // The inbound table always has its three rows, even when every count is zero.
  const std::vector<Row> rows = {
      {"Bundles", "Count", "Bytes", "Oldest"},
      Joined({"waiting"}, GroupCells(status.waiting)),
      Joined({"kept by NOUNPACK"}, GroupCells(status.kept)),
      Joined({"set aside (.bad)"}, GroupCells(status.bad)),
  };
  return Table(rows, "lrrr");
}

std::string JsonNumberOrNull(int64_t value, bool present) {
  return present ? std::to_string(value) : "null";
}

std::string JsonGroup(const FileGroup& group) {
  return "{\"count\":" + std::to_string(group.count) +
         ",\"bytes\":" + std::to_string(group.bytes) + ",\"oldest_age\":" +
         JsonNumberOrNull(group.oldest_age, group.oldest_age >= 0) + "}";
}

// The items joined by commas in brackets.
std::string JsonArray(const std::vector<std::string>& items) {
  std::string text = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    // There is a comma before every item but the first, and none for an empty list.
    text += (i > 0 ? "," : "") + items[i];
  }
  return text + "]";
}

std::string JsonNode(const NodeQueue& node) {
  std::vector<std::string> flavours;
  for (const FlavourQueue& queue : node.flavours) {
    flavours.push_back(
        "{\"flavour\":" + JsonString(FlavourWord(queue.flavour)) +
        ",\"bundles\":" + JsonGroup(queue.bundles) +
        ",\"files\":" + JsonGroup(queue.files) + "}");
  }
  return "{\"node\":" + JsonString(node.text) +
         ",\"held\":" + (node.held ? "true" : "false") +
         ",\"packets\":" + JsonGroup(node.packets) +
         ",\"flavours\":" + JsonArray(flavours) + "}";
}

std::string JsonTextOrNull(const std::string& text) {
  return text.empty() ? "null" : JsonString(text);
}

std::string JsonFlag(const FlagStatus& flag) {
  return "{\"path\":" + JsonString(flag.path) +
         ",\"node\":" + JsonString(flag.node) +
         ",\"pid\":" + JsonNumberOrNull(flag.pid, flag.pid > 0) +
         ",\"program\":" + JsonTextOrNull(flag.program) +
         ",\"host\":" + JsonTextOrNull(flag.host) +
         ",\"age\":" + JsonNumberOrNull(flag.age, flag.age >= 0) +
         ",\"owner\":" + JsonString(OwnerWord(flag.owner)) + "}";
}

// The length of the UTF-8 sequence at `i`, or 0 when none starts there:
// no overlong form, no surrogate, nothing beyond U+10FFFF.
size_t Utf8Length(const std::string& text, size_t i) {
  const auto byte = [&text](size_t at) {
    return static_cast<unsigned char>(text[at]);
  };
  const unsigned char lead = byte(i);
  size_t length = 0;
  // The second byte's range is narrowed to refuse overlong forms (E0, F0), surrogates (ED) and
  // code points above U+10FFFF (F4). For example, ED A0 80 fails because A0 is above 9F.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // Leads C0, C1, F5 and above, and continuation bytes, leave length at 0.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  // A sequence cut short by the end of the text is refused.
  if (length == 0 || i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    // The third and fourth bytes must have the form 10xxxxxx.
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

std::string JsonEscape(unsigned char c) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
  return escaped;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Quotes and backslashes get a backslash before them.
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      json += JsonEscape(c);
    } else if (c < 0x80) {
      json += static_cast<char>(c);
    } else if (const size_t length = Utf8Length(text, i)) {
      json += text.substr(i, length);
      i += length - 1;
    } else {
      json += JsonEscape(c);
    }
  }
  return json + "\"";
}

std::string StatusTable(const QueueStatus& status) {
  // The sections come in a fixed order: packets, outbound, busy flags and inbound, each heading
  // naming its directory, and then any problems.
  std::string text = "PktDir " + status.pkt_dir + "\n" + PacketTable(status);
  text += "\nOutbound " + status.mode + " " + status.outbound + "\n" +
          OutboundTable(status);
  text += "\n" + FlagTable(status);
  text += "\nIncomingDir " + status.incoming_dir + "\n" + InboundTable(status);
  for (const std::string& problem : status.problems) {
    text += "! " + problem + "\n";
  }
  return text;
}

std::string StatusJson(const QueueStatus& status) {
  std::vector<std::string> nodes, flags, problems;
  for (const auto& entry : status.nodes)
    nodes.push_back(JsonNode(entry.second));
  for (const FlagStatus& flag : status.flags) flags.push_back(JsonFlag(flag));
  for (const std::string& problem : status.problems) {
    problems.push_back(JsonString(problem));
  }
  // The object is one line ending in "\n", like the table text, before RunStatus passes it to
  // WithLineEnds.
  return "{\"mode\":" + JsonString(status.mode) +
         ",\"outbound\":" + JsonString(status.outbound) +
         ",\"pkt_dir\":" + JsonString(status.pkt_dir) +
         ",\"incoming_dir\":" + JsonString(status.incoming_dir) +
         ",\"nodes\":" + JsonArray(nodes) +
         ",\"busy_flags\":" + JsonArray(flags) +
         ",\"inbound\":{\"waiting\":" + JsonGroup(status.waiting) +
         ",\"kept\":" + JsonGroup(status.kept) +
         ",\"bad\":" + JsonGroup(status.bad) +
         "},\"problems\":" + JsonArray(problems) + "}\n";
}

int RunStatus(const Config& config, const Outbounds& outbounds,
              StatusForm form) {
  const QueueStatus status = ReadQueueStatus(config, outbounds);
  std::string text =
      form == StatusForm::kJson ? StatusJson(status) : StatusTable(status);
  ConsoleWrite(WithLineEnds(text));
  // The status depends only on problems; queued packets or busy flags alone still give 0.
  return status.problems.empty() ? 0 : kExitTrouble;
}

}  // namespace bundor
