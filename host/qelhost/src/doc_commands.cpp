// Documents from the command line: sale, return, cash in and out, annulment,
// and the list of stored documents.
#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "data_and_texts.h"
#include "documents.h"
#include "session.h"

namespace qel::host {
namespace {

// The whole text must be a number: "12" passes, "12a" and an empty text do not. The value is
// written even when the result is false, so callers must check the result first.
bool ParseAmount(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0';
}

// QTYxPRICE[:DISCOUNT], e.g. 2x45.90 or 2x45.90:-5
bool ParseQuantityPrice(const std::string& text, LineSpec* line) {
  // The first separator ends the quantity, and the colon is looked for only after it. From
  // 2x45.90:-5 come quantity 2, price 45.90 and discount -5.
  const size_t x = text.find_first_of("xX*");
  if (x == std::string::npos) return false;
  const size_t colon = text.find(':', x);
  const std::string price = text.substr(x + 1, colon == std::string::npos ? std::string::npos : colon - x - 1);
  if (!ParseAmount(text.substr(0, x), &line->quantity) || !ParseAmount(price, &line->price)) return false;
  if (colon != std::string::npos) {
    double discount = 0;
    if (!ParseAmount(text.substr(colon + 1), &discount)) return false;
    // Taken as an amount in money, not a percentage; it is added to the line's subtotal, so a
    // negative value lowers the price.
    line->discounts.push_back(DiscountSpec{discount, std::nullopt});
  }
  // A zero or negative quantity is refused even when all the numbers parse.
  return line->quantity > 0;
}

// Declared ahead because SpecFromArguments calls it as its last step.
bool AddCardFields(const ReceiptArguments& args, DocumentSpec* spec, std::string* error);

// Appends the lines in the order goods, client, receipt discount, tenders. On false the error is
// set and the spec may be half filled, so it must not be used.
bool SpecFromArguments(int32_t docType, const ReceiptArguments& args, DocumentSpec* spec, std::string* error) {
  spec->docType = docType;
  // The goods come as one flat list, name and figures in turn, so an odd count means that a pair
  // is incomplete.
  if (args.goods.empty() || args.goods.size() % 2 != 0) {
    *error = "expected goods as NAME QTYxPRICE[:DISCOUNT] pairs";
    return false;
  }
  for (size_t i = 0; i < args.goods.size(); i += 2) {
    LineSpec line;
    line.kind = LineSpec::Kind::Goods;
    line.name = args.goods[i];
    line.unit = args.unit;
    if (!ParseQuantityPrice(args.goods[i + 1], &line)) {
      *error = "\"" + args.goods[i + 1] + "\" is not QTYxPRICE[:DISCOUNT] (e.g. 2x45.90 or 1x30:-3)";
      return false;
    }
    spec->lines.push_back(line);
  }
  if (args.client) {
    LineSpec client;
    client.kind = LineSpec::Kind::Client;
    client.client = *args.client;
    // Zero stands for no client discount; the client line is added all the same.
    if (args.clientDiscount) client.discounts.push_back(DiscountSpec{args.clientDiscount, std::nullopt});
    spec->lines.push_back(client);
  }
  // Zero means that no receipt discount was asked for, and no line is added.
  if (args.discount) {
    LineSpec discount;
    discount.kind = LineSpec::Kind::Discount;
    discount.amount = args.discount;
    discount.policy = args.policy;
    spec->lines.push_back(discount);
  }
  if (args.payments.size() % 2 != 0) {
    *error = "--pay takes a tender and an amount";
    return false;
  }
  for (size_t i = 0; i < args.payments.size(); i += 2) {
    LineSpec tender;
    tender.kind = LineSpec::Kind::Tender;
    tender.tender = args.payments[i];
    double amount = 0;
    if (!ParseAmount(args.payments[i + 1], &amount)) {
      *error = "--pay " + args.payments[i] + ": \"" + args.payments[i + 1] + "\" is not an amount";
      return false;
    }
    tender.amount = amount;
    spec->lines.push_back(tender);
  }
  if (args.payments.empty()) {
    // Nothing said: the total is paid in cash.
    LineSpec tender;
    tender.kind = LineSpec::Kind::Tender;
    tender.tender = "cash";
    // The amount is left unset, which makes BuildDocument fill in whatever is left of the total.
    spec->lines.push_back(tender);
  }
  if (args.templateId) spec->templateId = *args.templateId;
  // Has to come last: it picks its target among the tender lines already in the spec.
  return AddCardFields(args, spec, error);
}

// The card fields go to the first tender that is not cash, else to the first.
bool AddCardFields(const ReceiptArguments& args, DocumentSpec* spec, std::string* error) {
  if (args.card.empty() && args.auth.empty() && args.cardAttributes.empty()) return true;
  LineSpec* card = nullptr;
  for (LineSpec& line : spec->lines) {
    if (line.kind != LineSpec::Kind::Tender) continue;
    if (!card) card = &line;
    // With cash 100 and Visa 50 the fields go to Visa, whatever the order; with cash alone they
    // stay on the cash line picked above.
    if (line.tender != "cash") {
      card = &line;
      break;
    }
  }
  if (!card) {
    *error = "--card, --auth and --card-attr need a tender";
    return false;
  }
  card->card = args.card;
  card->auth = args.auth;
  for (const std::string& attribute : args.cardAttributes) {
    // Splits at the first equals sign, so a value may hold more of them: A=B=C gives key A and
    // value B=C. An empty key is refused, an empty value is accepted.
    const size_t equals = attribute.find('=');
    if (equals == std::string::npos || equals == 0) {
      *error = "--card-attr \"" + attribute + "\" is not KEY=VALUE";
      return false;
    }
    card->cardAttributes.emplace_back(attribute.substr(0, equals), attribute.substr(equals + 1));
  }
  return true;
}

// One document in a session of its own.
int PrintOne(Host& host, const DocumentSpec& spec) {
  BuiltDocument built;
  std::string error;
  // The order matters: the shop data and the configuration must be in place before BuildDocument
  // looks up tenders in them. An empty error afterwards means that one of the first two steps
  // failed.
  if (!DataSeedDemo() || !StoreDemoConfiguration(host) || !BuildDocument(host, spec, &built, &error)) {
    host.Print("document: " +
               (error.empty() ? std::string("the shop or its configuration could not be set up") : error));
    return 1;
  }
  ComponentSession session(host);
  bool ok = session.Active() && PrintDocumentIn(host, session, built).result.Ok();
  // Close stands on the left of the && so that it runs even when printing failed.
  ok = session.Close() && ok;
  return ok ? 0 : 1;
}

}  // namespace

int Receipt(Host& host, int32_t docType, const ReceiptArguments& args) {
  DocumentSpec spec;
  std::string error;
  if (!SpecFromArguments(docType, args, &spec, &error)) {
    host.Print(DocTypeName(docType) + ": " + error);
    return 1;
  }
  return PrintOne(host, spec);
}

// There are no tenders, so the document's total is zero. An empty list of lines is refused by
// BuildDocument.
int TextDocument(Host& host, const std::vector<std::string>& lines) {
  DocumentSpec spec;
  spec.docType = kDocText;
  for (const std::string& text : lines) {
    LineSpec line;
    line.kind = LineSpec::Kind::Text;
    line.name = text;
    spec.lines.push_back(line);
  }
  return PrintOne(host, spec);
}

// For cash in and out BuildDocument takes the sum of the tenders as the total, so this single line
// sets the document's total.
int Cash(Host& host, int32_t docType, double amount, const std::string& tender) {
  DocumentSpec spec;
  spec.docType = docType;
  LineSpec line;
  line.kind = LineSpec::Kind::Tender;
  line.tender = tender;
  line.amount = amount;
  spec.lines.push_back(line);
  return PrintOne(host, spec);
}

// Needs no spec from the command line: AnnulIn rebuilds the lines from the stored document. The
// session is closed whether or not the annulment succeeded.
int Annul(Host& host, int32_t docId) {
  ComponentSession session(host);
  bool ok = session.Active() && AnnulIn(host, session, docId).result.Ok();
  ok = session.Close() && ok;
  return ok ? 0 : 1;
}

// Reads only the host's store; no component session is opened.
int Documents(Host& host) {
  PrintDocuments(host);
  return 0;
}

}  // namespace qel::host
