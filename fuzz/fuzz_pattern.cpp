// A template's line patterns and their FORMATs come from a file a user
// imported; the values from the host's document. Whatever both hold,
// rendering must not crash, read past a field or a value, or print a line
// wider than its width. A pattern that ends with an opening tilde raises the
// module's Exception, which is the one failure allowed.
//
// Input: kind (byte: 0 header/footer, 1 client, 2 goods line, 3 its
// discounts, 4 receipt-wide discount, 5 total line, 6 tender, 7 a FORMAT
// applied to a text and to a number), width (byte, 0 = 32), regional
// settings (byte: bit 0 Russian, bit 1 date and time pictures of the input's
// own), then the values (amounts, date-times, texts of the host's fixed
// fields, the payment mean's name), and the rest of the input as the pattern.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/errors.h"
#include "fuzz_input.h"
#include "templates/pattern.h"
#include "templates/pattern_fields.h"

namespace {

using qel::fuzz::FuzzInput;

std::string SmallText(FuzzInput& in) {
  char field[40];
  in.Text(field, sizeof field);
  return std::string(field, strnlen(field, sizeof field));
}

void Check(const std::vector<std::string>& lines, size_t width) {
  for (const std::string& line : lines)
    if (line.size() > width) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t kind = in.Byte() % 8;
  const uint8_t widthByte = in.Byte() % 48;
  const size_t width = widthByte == 0 ? qel::kTemplateLineWidth : widthByte;
  const uint8_t region = in.Byte();
  qel::platform::RegionalSettings regional =
      region & 1 ? qel::platform::RussianRegionalSettings() : qel::platform::EnglishRegionalSettings();
  if (region & 2) {
    regional.ShortDateFormat = SmallText(in);
    regional.LongTimeFormat = SmallText(in);
  }

  // The host's records, every field the kinds read taken from the input.
  __QEL_DOCUMENT header;
  std::memset(&header, 0, sizeof header);
  header.Total = in.Amount();
  header.CreateDateTime = in.Double();
  header.FiscalizeDateTime = in.Amount();
  header.AnnulDateTime = in.Double();
  in.Text(header.ForeignID);

  __QEL_CLIENT_INFO client;
  std::memset(&client, 0, sizeof client);
  in.Text(client.NickName);
  in.Text(client.FirstName);
  in.Text(client.LastName);
  in.Text(client.PatronymicName);
  client.Birthday = in.Double();
  client.FirstDay = in.Amount();

  auto item = std::make_unique<qel::DocumentItem>();
  std::memset(item.get(), 0, sizeof *item);
  const std::string meanName = SmallText(in);
  const double discountSum = in.Amount();
  switch (kind) {
    case 2:
    case 3:
      item->ItemType = qel::kItemSale;
      item->Sale.Quantity = in.Amount();
      item->Sale.Price = in.Amount();
      item->Sale.Subtotal = in.Amount();
      item->Sale.Total = in.Amount();
      in.Text(item->Sale.Barcode);
      in.Text(item->Sale.Name);
      in.Text(item->Sale.Unit);
      break;
    case 4:
      item->ItemType = qel::kItemDiscount;
      item->Discount.DiscountAmount = in.Amount();
      item->Discount.DiscountPercent = in.Amount();
      break;
    case 6:
      item->ItemType = qel::kItemTender;
      item->Tender.Amount = in.Amount();
      item->Tender.TenderQuantity = in.Amount();
      in.Text(item->Tender.CardText);
      in.Text(item->Tender.AuthCode);
      in.Text(item->Tender.CardAttributes);
      break;
    default: break;
  }
  const char separator = static_cast<char>(in.Byte());

  std::string pattern;
  while (!in.Empty()) pattern += static_cast<char>(in.Byte());

  std::vector<std::string> lines;
  try {
    switch (kind) {
      case 0: qel::RenderPattern(pattern, qel::DocumentFields(header, regional), width, lines); break;
      case 1: qel::RenderPattern(pattern, qel::ClientFields(client, regional), width, lines); break;
      case 2: qel::RenderSaleItem(pattern, *item, separator, lines); break;
      case 3: qel::RenderPattern(pattern, qel::DiscountSumFields(*item, discountSum), width, lines); break;
      case 4: qel::RenderPattern(pattern, qel::TotalDiscountFields(*item), width, lines); break;
      case 5: qel::RenderPattern(pattern, qel::DocTotalFields(header), width, lines); break;
      case 6: qel::RenderPattern(pattern, qel::TenderFields(*item, meanName), width, lines); break;
      default: {
        // The pattern as a FORMAT alone, for a text and for a number.
        std::string out;
        qel::AppendFormattedText(pattern, meanName, out);
        qel::AppendFormattedNumber(pattern, discountSum, out);
        qel::AppendFormattedDate(pattern, header.CreateDateTime, regional, out);
        qel::WrapText(out, width, lines);
        break;
      }
    }
  } catch (const qel::Exception&) {
    // A pattern that ends with an opening tilde.
    if (pattern.empty() || pattern.back() != '~') std::abort();
  }
  Check(lines, kind == 2 ? qel::kTemplateLineWidth : width);
  return 0;
}
