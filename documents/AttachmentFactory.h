#pragma once
// The attachment classes of the document side, made by class identity or by
// XML name (compared as XML names are); nil for any other. The server's
// attachment factory makes its attachments here. A new attachment is in no list.

#include "core/AttachmentInterfaces.h"

TAttachmentInterface* MakeAttachment(const TGUID& ClassId, bool Local);
TAttachmentInterface* MakeAttachment(const RawByteString& XmlName, bool Local);
