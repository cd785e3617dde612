// The localiser data of an arm position: the status words of the arm's flag bytes, the mount
// pose, tool pose and tool-tip radius of a position, and the raw items of the current-position
// query (joint angles, then the position's raw arm data enciphered with the output key).
#pragma once

#include "api/interfaces/localiserdriver.h"
#include "framework/core/mstring.h"
#include "localisers/QuorinArvoServer/arvopos.h"

// The status of an arm flag byte; mount is true for the mount pose and the joints.
DWORD ConvertStatus(BYTE flags, bool mount);

// Quiet NaNs with the no-data status.
const Item6D& NoDataPose();
Item1D NoDataValue();

// probeFlags: the flags byte of the probe the arm library holds (its probe type character).
void PosesFromPosition(const stArvoPos& position, BYTE probeFlags, Item6D* mountPose,
                       Item6D* toolPose, Item1D* toolTipRadius);

// Raw items of the current-position query: the joint count plus 22.
inline constexpr ULONG kRawItemWords = 22;
ULONG RawItemCount(int joints);
// Fills items (capacity at least RawItemCount): each joint's angle with its status, then the
// 22 words of the enciphered block with status valid; entries beyond keep their value and get
// status no-data with code 0xB0000.
void FillRawItems(const stArvoPos& position, int joints, const MString& key, Item1D* items,
                  ULONG capacity);
// The 88-byte block of a position before enciphering: capture time, temperatures, the raw
// words, four zero bytes.
void RawBlock(const stArvoPos& position, BYTE block[88]);
