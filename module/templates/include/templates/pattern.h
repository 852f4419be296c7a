#pragma once
// The line-pattern language of document templates: fields written
// ~NAME~FORMAT~ inside the text of a line, FORMAT applied to the field's one
// value as a C printf format, and the result wrapped into printer lines.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "qel/platform/regional.h"

namespace qel {

// Printer line width of a rendered pattern, and of an emphasised total line.
constexpr size_t kTemplateLineWidth = 32;
constexpr size_t kEmphasizedLineWidth = 16;

// Largest width and precision a FORMAT may ask for.
constexpr int kMaxFormatWidth = 255;

// The fields one pattern kind offers.
class PatternFields {
 public:
  // Appends the text of the field `name` (matched case-sensitively) with
  // `format` to out; a name the kind does not have appends nothing.
  virtual void AppendField(std::string_view name, std::string_view format, std::string& out) const = 0;

 protected:
  ~PatternFields() = default;
};

// A pattern split into its pieces: each the text before a field, then that
// field's NAME and FORMAT; the last piece may have no field. The end of the
// pattern stands in for a missing tilde; a pattern whose last character
// opens a field raises Exception. The pieces point into the pattern.
struct PatternPiece {
  std::string_view text, name, format;
  bool field = false;
};
using PatternPieces = std::vector<PatternPiece>;
PatternPieces SplitPattern(std::string_view pattern);

// The text of a pattern with its fields substituted; a pattern printed
// again and again is split once.
std::string SubstituteFields(std::string_view pattern, const PatternFields& fields);
void SubstituteFields(std::string_view pattern, const PatternFields& fields, std::string& out);
void SubstituteFields(const PatternPieces& pattern, const PatternFields& fields, std::string& out);

// Appends the text's printer lines of at most width characters to lines: a
// backquote breaks the line, a line too long breaks after its last blank or,
// without one, hard at width. An empty text gives no line.
void WrapText(std::string_view text, size_t width, std::vector<std::string>& lines);

// SubstituteFields, then WrapText.
void RenderPattern(std::string_view pattern, const PatternFields& fields, size_t width,
                   std::vector<std::string>& lines);

// FORMAT applied to a field's value. An empty FORMAT gives nothing; one
// without a conversion gives itself ("%%" a percent sign). A FORMAT with one
// conversion of the value's type (%s for a text; %f %F %e %E %g %G, "l"
// allowed, for a number), width and precision up to kMaxFormatWidth, is
// applied; any other FORMAT gives its own text unchanged and the value is
// not read.
void AppendFormattedText(std::string_view format, std::string_view text, std::string& out);
void AppendFormattedNumber(std::string_view format, double value, std::string& out);

// A date-time (days since 30 December 1899, the time of day as the fraction)
// as the workstation writes it: the date alone when it has no time of day,
// else the date and the time; a value of -1 or less, the time of day alone.
// Empty for a value whose whole-day part is 0, that is no number, or whose
// date lies after the year 9999.
std::string DateTimeText(double value, const platform::RegionalSettings& regional);
// A date-time field: a single blank when DateTimeText gives nothing, else
// that text with FORMAT.
void AppendFormattedDate(std::string_view format, double value, const platform::RegionalSettings& regional,
                         std::string& out);

}  // namespace qel
