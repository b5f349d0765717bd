#pragma once

// The queue manager object ("QueueManagerC.Class1") a report window has open
// the report designer: OpenReport finds the job's prepared data and opens
// the designer window on it.

#include "platform/core/Dispatch.h"
#include "platform/core/Variant.h"

namespace queuemanager {

class TfrmReportDesigner;

/* Opens the designer on the job that Args names ([[ID, job key, user,
   reserved integer], user, true]) in the configured database; the window
   is shown and frees itself when closed. Raises EOpenReport: kNoDesktop
   outside a windowed application, kNoDatabase when the database cannot be
   opened, and FindDesignJob's refusals. */
TfrmReportDesigner* OpenDesigner(const platform::Variant& args);

/* A new queue manager: OpenReport(Args) answers 0 when the designer opened,
   otherwise an EOpenReport code with its reason in the property
   LastError (in the client's code page). */
platform::DispatchPtr NewQueueManager();

}  // namespace queuemanager
