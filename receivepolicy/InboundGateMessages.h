// Ids of the receive policy's entries in the InboundGate_res message table; the texts are in
// resources/InboundGate_res/messages.txt.
#pragma once

#include "platform/win/WinTypes.h"

namespace inboundgate {

// Connection guard.
constexpr DWORD kMsgBlacklistRejected = 0x80000006;  // name, IP, zone
constexpr DWORD kMsgNoPTRRecord = 0x80000087;        // IP
constexpr DWORD kMsgLocalLoopback = 0x40000088;      // IP
constexpr DWORD kMsgRelayConnection = 0x40000089;    // relay name, IP, port
constexpr DWORD kMsgUnknownConnection = 0x40000091;  // IP, port
constexpr DWORD kMsgTooBusy = 0x80000093;
constexpr DWORD kMsgDenyNoPTR = 0x80000116;           // HELO name, peer name, IP
constexpr DWORD kMsgDenyPTRMismatch = 0x80000117;     // peer name, IP
constexpr DWORD kMsgMaxMessagesReached = 0x80000126;  // IP, limit
constexpr DWORD kMsgDHASuspected = 0x80000132;        // IP
constexpr DWORD kMsgDoSSuspected = 0x80000133;        // IP
constexpr DWORD kMsgDoSDHADenied = 0x80000136;        // IP
constexpr DWORD kMsgBlacklistLogged = 0x80000152;     // name, IP, zone
constexpr DWORD kMsgDenyNotTrustedIP = 0x80000161;    // name, IP
constexpr DWORD kMsgOpenRelayAllowed = 0x40000265;    // name, IP
constexpr DWORD kMsgLogNoPTR = 0x80000269;            // name, IP
constexpr DWORD kMsgLogPTRMismatch = 0x8000026a;      // name, IP

// Message guard.
constexpr DWORD kMsgAbsoluteSizeExceeded = 0x80000045;    // sender, IP
constexpr DWORD kMsgSenderBlacklisted = 0x80000047;       // sender, IP
constexpr DWORD kMsgRecipientBlacklisted = 0x80000114;    // sender, IP, recipient
constexpr DWORD kMsgRelayDenied = 0x80000115;             // sender, IP, recipient
constexpr DWORD kMsgQuotedRouting = 0x8000011a;           // address
constexpr DWORD kMsgSourceRouting = 0x8000011b;           // address
constexpr DWORD kMsgBangRouting = 0x8000011c;             // address
constexpr DWORD kMsgPercentHack = 0x8000011d;             // address
constexpr DWORD kMsgConnectionSizeExceeded = 0x80000134;  // sender, IP
constexpr DWORD kMsgSenderMustBeProtected = 0x80000140;
constexpr DWORD kMsgRecipientMustBeProtected = 0x80000141;
constexpr DWORD kMsgRecipientMustNotBeProtected = 0x80000142;
constexpr DWORD kMsgSpoofedSender = 0x80000147;
constexpr DWORD kMsgSenderCannotBeProtected = 0x80000148;

// DNS blacklist proxy.
constexpr DWORD kMsgBlacklistOK = 0x40000007;           // peer name, IP
constexpr DWORD kMsgBlacklistLookupError = 0x80000008;  // peer name, IP
constexpr DWORD kMsgAddServerFailed = 0xC0000016;       // zone
constexpr DWORD kMsgServerAdded = 0x40000017;           // zone
constexpr DWORD kMsgBlacklistStartFailed = 0xC0000018;
constexpr DWORD kMsgBlacklistStarted = 0x40000019;
constexpr DWORD kMsgBlacklistResetFailed = 0xC0000020;

}  // namespace inboundgate
