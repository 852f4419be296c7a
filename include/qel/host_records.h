#pragma once
// Records that cross the host boundary, byte for byte. Packed; the padding
// that the wire layout has is spelled out as fields.
#include <cstddef>
#include <cstdint>

#include "qel/guid.h"
#include "qel/qel_call.h"

#pragma pack(push, 1)

// The result block inside every host request.
struct __QEL_ERROR_INFO {
  int32_t ObjectID;
  int32_t Result;
  uint32_t ErrorCode;
  int32_t ErrorClass;
  uint16_t TextTag;
  char Text[1025];
  uint8_t Padding;
};
QEL_CHECK_OFFSET(__QEL_ERROR_INFO, ErrorCode, 8);
QEL_CHECK_OFFSET(__QEL_ERROR_INFO, TextTag, 16);
QEL_CHECK_OFFSET(__QEL_ERROR_INFO, Text, 18);
static_assert(sizeof(__QEL_ERROR_INFO) == 1044, "result block is 1044 bytes on every target");

// Argument of QELInit and of the HostService callback; DirectRequest has the same layout.
struct InitRequest {
  uint32_t Size;
  uint32_t Version;
  int32_t ObjectID;
  int32_t Mode;
  __QEL_ERROR_INFO Error;
};
static_assert(offsetof(InitRequest, Error) == 16, "InitRequest.Error");
static_assert(sizeof(InitRequest) == 1060, "InitRequest is 1060 bytes on every target");
typedef InitRequest DirectRequest;

struct PerformRequest {
  uint32_t Size;
  uint32_t Version;
  int32_t ObjectID;
  int32_t SourceID;
  int32_t UserID;
  int32_t OperationID;
  uint8_t Reserved[3];
  uint8_t PhaseFlags;
  __QEL_ERROR_INFO Error;
};
static_assert(offsetof(PerformRequest, PhaseFlags) == 27, "PerformRequest.PhaseFlags");
static_assert(offsetof(PerformRequest, Error) == 28, "PerformRequest.Error");
static_assert(sizeof(PerformRequest) == 1072, "PerformRequest is 1072 bytes on every target");

// Output of QELGetErrorInfo. The module fixes only Filled (offset 8); the rest
// is the host library's.
struct ErrorInfoRequest {
  uint32_t Size;
  int32_t ObjectID;
  uint32_t Filled;
  uint32_t ErrorCode;
  int32_t ErrorClass;
  uint16_t TextTag;
  char Text[1025];
  uint8_t Padding;
};
static_assert(offsetof(ErrorInfoRequest, Filled) == 8, "ErrorInfoRequest.Filled");
static_assert(sizeof(ErrorInfoRequest) >= 20, "ErrorInfoRequest minimum");

typedef bool(QEL_CALL* QEL_HOST_SERVICE)(InitRequest* request, void* data, uint32_t dataSize);
typedef bool(QEL_CALL* QEL_HOST_PERFORM)(PerformRequest* request, void* data, uint32_t dataSize);

// Data of QELInit request mode 1.
struct HostContext {
  GUID ComponentGUID;
  GUID KindGUID;
  QEL_HOST_SERVICE HostService;
  QEL_HOST_PERFORM HostPerform;
  void* ThirdCallback;
  uint32_t HostWindow;
  uint32_t HostValue1;
  uint32_t HostValue2;
  uint16_t LanguageID;
  uint8_t Padding[2];
};
QEL_CHECK_OFFSET(HostContext, HostService, 32);
QEL_CHECK_OFFSET(HostContext, HostPerform, 36);
QEL_CHECK_OFFSET(HostContext, ThirdCallback, 40);
QEL_CHECK_OFFSET(HostContext, HostWindow, 44);
QEL_CHECK_OFFSET(HostContext, HostValue1, 48);
QEL_CHECK_OFFSET(HostContext, HostValue2, 52);
QEL_CHECK_OFFSET(HostContext, LanguageID, 56);
QEL_CHECK_SIZE(HostContext, 60);

// Short text of the box records: a 16-bit value and 128 characters.
struct QEL_SHORT_TEXT {
  uint16_t Tag;
  char Text[129];
};
static_assert(sizeof(QEL_SHORT_TEXT) == 131, "short text");

// One of the four button slots of the box records, left for the host.
struct QEL_BUTTON_SLOT {
  int32_t Value;
  uint16_t Tag;
  char Text[129];
  uint8_t Padding;
};
static_assert(sizeof(QEL_BUTTON_SLOT) == 136, "button slot");

// Service request 15.
struct QEL_MESSAGE_BOX {
  int32_t Zero[2];
  int32_t Style;
  int32_t Purpose;
  int32_t Number;
  int32_t Source;
  __QEL_ERROR_INFO* ErrorInfo;
  uint16_t Language;
  char Text[1025];
  uint8_t Padding1;
  QEL_SHORT_TEXT Text2;
  uint8_t Padding2;
  uint16_t Zero2;
  uint8_t Padding3[2];
  int32_t Zero3;
  uint8_t Zero4[4];
  QEL_BUTTON_SLOT Buttons[4];
  int32_t Answer;
};
QEL_CHECK_OFFSET(QEL_MESSAGE_BOX, ErrorInfo, 24);
QEL_CHECK_OFFSET(QEL_MESSAGE_BOX, Language, 28);
QEL_CHECK_OFFSET(QEL_MESSAGE_BOX, Text, 30);
QEL_CHECK_OFFSET(QEL_MESSAGE_BOX, Text2, 1056);
QEL_CHECK_OFFSET(QEL_MESSAGE_BOX, Zero2, 1188);
QEL_CHECK_OFFSET(QEL_MESSAGE_BOX, Zero3, 1192);
QEL_CHECK_OFFSET(QEL_MESSAGE_BOX, Buttons, 1200);
QEL_CHECK_OFFSET(QEL_MESSAGE_BOX, Answer, 1744);
QEL_CHECK_SIZE(QEL_MESSAGE_BOX, 1748);

// Service request 16.
struct QEL_DIALOG_BOX {
  int32_t Zero[3];
  int32_t Buttons;
  int32_t Purpose;
  uint16_t TextLanguage;
  char Text[1025];
  uint8_t Padding1;
  uint16_t CaptionLanguage;
  char Caption[129];
  uint8_t Padding2;
  QEL_SHORT_TEXT Text3;
  uint8_t Padding3;
  int32_t Zero4;
  int32_t Hundred;
  int32_t Zero5;
  QEL_BUTTON_SLOT ButtonSlots[4];
  int32_t Option1;
  int32_t Option2;
  int32_t Answer;
  uint8_t Reserved[12];
};
static_assert(offsetof(QEL_DIALOG_BOX, Text) == 22, "dialog text");
static_assert(offsetof(QEL_DIALOG_BOX, CaptionLanguage) == 1048, "dialog caption language");
static_assert(offsetof(QEL_DIALOG_BOX, Caption) == 1050, "dialog caption");
static_assert(offsetof(QEL_DIALOG_BOX, Text3) == 1180, "dialog third text");
static_assert(offsetof(QEL_DIALOG_BOX, Hundred) == 1316, "dialog 100");
static_assert(offsetof(QEL_DIALOG_BOX, ButtonSlots) == 1324, "dialog buttons");
static_assert(offsetof(QEL_DIALOG_BOX, Option1) == 1868, "dialog option 1");
static_assert(offsetof(QEL_DIALOG_BOX, Answer) == 1876, "dialog answer");
static_assert(sizeof(QEL_DIALOG_BOX) == 1892, "dialog record is 1892 bytes");

// Service request 27: the dialog record with a parameter text.
struct QEL_DIALOG_BOX_PARAMS {
  QEL_DIALOG_BOX Dialog;
  uint16_t ParamLanguage;
  char ParamText[129];
  uint8_t Padding;
};
static_assert(sizeof(QEL_DIALOG_BOX_PARAMS) == 2024, "dialog with parameters is 2024 bytes");

// Service request 14.
struct QEL_LOG_RECORD {
  GUID ComponentGUID;
  char Line[200];
  int32_t Zero1;
  int32_t Zero2;
};
static_assert(offsetof(QEL_LOG_RECORD, Zero1) == 216, "log record");
static_assert(sizeof(QEL_LOG_RECORD) == 224, "log record is 224 bytes");

// Data handed to HostPerform for the driver operation: the host runs
// Entry(Component) on its own thread.
struct QEL_DRIVER_DISPATCH {
  void(QEL_CALL* Entry)(void* component);
  void* Component;
};
QEL_CHECK_SIZE(QEL_DRIVER_DISPATCH, 8);

// Service request 1 and 5: a GUID and the host's number for it.
struct QEL_GUID_LOOKUP {
  GUID Guid;
  int32_t Id;
};
static_assert(sizeof(QEL_GUID_LOOKUP) == 20, "GUID lookup is 20 bytes");

// Service request 21.
struct QEL_LANGUAGE_QUERY {
  int32_t Purpose;
  int32_t Language;
};
static_assert(sizeof(QEL_LANGUAGE_QUERY) == 8, "language query is 8 bytes");

// Service request 22: the workstation's ports.
struct QEL_PORT_ENTRY {
  int32_t OwnerObjectID;
  char Name[32];
};
static_assert(sizeof(QEL_PORT_ENTRY) == 36, "port entry");
struct QEL_PORT_LIST {
  QEL_PORT_ENTRY Ports[16];
};
static_assert(sizeof(QEL_PORT_LIST) == 576, "port list is 576 bytes");

#pragma pack(pop)

namespace qel {
// Minimum sizes and versions of the request records.
constexpr uint32_t kMaxRecordVersion = 1;

// Request modes of QELInit.
enum InitMode : int32_t {
  kInitNone = 0,
  kInitCreate = 1,
  kInitDestroy = 2,
  kInitRequest3 = 3,
  kInitRequest4 = 4,
  kInitActivate = 5,
  kInitDeactivate = 6,
  kInitSuspend = 7,
  kInitResume = 8,
  kInitProperties = 9,
  kInitRequest10 = 10,
  kInitConfiguration = 11,
  kInitRequest12 = 12,
  kInitRequest13 = 13,
  kInitRequest14 = 14,
};

// The service requests the module sends.
enum ServiceRequest : int32_t {
  kServiceOperationId = 1,
  kServiceComponentKey = 5,
  kServiceConfigSize = 11,
  kServiceConfigRead = 12,
  kServiceConfigWrite = 13,
  kServiceLog = 14,
  kServiceMessageBox = 15,
  kServiceDialogBox = 16,
  kServiceLanguage = 21,
  kServicePorts = 22,
  kServiceBeforeActivate = 25,
  kServiceDialogBoxParams = 27,
};

// Phase flags of PerformRequest.
constexpr uint8_t kPhase0 = 0x08, kPhase1 = 0x04, kPhase2 = 0x02, kPhase3 = 0x01;

// Dialog answers and button sets.
constexpr int32_t kAnswerYes = 3;
constexpr int32_t kButtonsOk = 1, kButtonsYesNo = 12;
}  // namespace qel

// The module's exports.
extern "C" {
typedef bool(QEL_CALL* QEL_INIT_FN)(InitRequest* request, void* data, uint32_t dataSize);
typedef bool(QEL_CALL* QEL_PERFORM_FN)(PerformRequest* request, void* data, uint32_t dataSize);
typedef bool(QEL_CALL* QEL_DIRECT_FN)(DirectRequest* request, void* data, uint32_t dataSize);
typedef bool(QEL_CALL* QEL_GET_ERROR_INFO_FN)(const __QEL_ERROR_INFO* error, ErrorInfoRequest* info, uint32_t infoSize);
}
