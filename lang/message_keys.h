#pragma once

namespace quillmere {

/// The numbered messages of the language files ("Str" + number), each with one name. The core,
/// the window and the command line look every message up by these names, so that a number is
/// written once and means one text everywhere.
enum TMessageKey : int {
    MsgVersion = 1,
    MsgClipboardImage = 9,
    MsgLoadFailed = 10,
    MsgFile = 11,
    MsgResizeFailed = 19,
    MsgWriteFailedMiddle = 20,
    MsgWriteFailedEnd = 21,
    MsgJoin = 22,
    MsgOverwriteBefore = 23,
    MsgOverwriteAfter = 24,
    MsgOverwriteContent = 25,
    MsgOverwriteFooter = 26,
    /// The ending of the line of an item whose destination exists and is not replaced.
    MsgNotOverwritten = 27,
    MsgMoveFailed = 28,
    MsgEmptyFile = 29,
    MsgErrorFollows = 30,
    MsgDuplicateInstruction = 31,
    MsgDuplicateContent = 32,
    MsgDuplicateFooter = 33,
    MsgListEmptyInstruction = 34,
    MsgListEmptyContent = 35,
    MsgListEmptyFooter = 36,
    MsgFolderEmptyInstruction = 37,
    MsgFolderEmptyContent = 38,
    MsgFolderEmptyFooter = 39,
    MsgNoGroupInstruction = 40,
    MsgNoGroupContent = 41,
    MsgStartFooter = 42,
    MsgNeedFormatInstruction = 43,
    MsgNeedFormatContent = 44,
    MsgCrashReport = 48,
    MsgNeedFolderInstruction = 57,
    MsgNeedFolderContent = 58,
    /// The results header of a run that went to its end ...
    MsgFinishedHeader = 59,
    MsgCountsJoin = 60,
    MsgCountsEnd = 61,
    /// ... and of a run that was cancelled.
    MsgCancelledHeader = 62,
    MsgWarningsHeader = 63,
    /// The warning line of a cancelled run.
    MsgCancelled = 64,
    MsgCutBordersFailed = 65,
    MsgSameNameInstruction = 66,
    MsgSameNameContent = 67,
    MsgSameNameFooter = 68,
    MsgSameNameAdvice = 69,
    MsgImageCaption = 70,
    MsgStepCaption = 71,
    MsgSaving = 72,
    MsgSwitchOn = 73,
    MsgSwitchOff = 74,
    /// The folder import's format switches, each as its caption when on and then when off: all
    /// formats first (75, 76), then every format in the switches' order (77 to 100).
    MsgFirstFormatSwitch = 75,
    MsgRotateCaption = 101,
    MsgColorcurveCaption = 102,
    MsgAdjustBCSCaption = 103,
    MsgCutBordersCaption = 104,
    MsgResizeCaption = 105,
    MsgNewNamesCaption = 106,
    MsgNewFormatCaption = 107,
    MsgNewFolderCaption = 108,
    MsgMirrorCaption = 109,
    MsgSharpenBlurCaption = 110,
    MsgBadNameInstruction = 111,
    MsgBadNameContent = 112,
    /// The start check about the enumeration's start number.
    MsgBadStartInstruction = 113,
    MsgBadStartContent = 114,
    MsgCutShort = 115,
    MsgUnsupported = 116,
    MsgTooLarge = 117,
    MsgNotThisType = 118,
    MsgImagesLeftOut = 119,
    MsgKeptWhole = 120,
    MsgNamedBefore = 121,
    MsgFaxNeedsBlackAndWhite = 122,
    MsgEstimate = 150,
    MsgEstimatePixels = 151,
    MsgEstimateAbout = 152,
    MsgEstimateBusy = 153
};

}  // namespace quillmere
