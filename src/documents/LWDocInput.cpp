// Applying a document input descriptor to a registry document.
#include "documents/DocInpInfo.h"
#include "documents/LWDoc.h"

namespace keltrix {

// Goes through the setters so that their derivations run: the direction comes first because
// SetParentId derives the kind from it again, and the old service is cleared before SetDocType
// works out a deadline.
void tLWDoc::SetInputInfo(const std::string& Descriptor) {
  const tDInpInfo info(Descriptor);
  SetDirection(info.Direction());
  SetService(0);
  SetDocType(info.DocTypeId());
  SetClass(info.ClassId());
  SetDest(info.DestId());
  SetExec(info.ExecId());
  SetRegIndex(info.RegIndexId());
  SetPrefix(info.PrefixId());
  if (!info.KeepStr2()) fStr2.clear();
  if (!info.Linked()) SetParentId(0);
  if (info.ServiceId() > 0) SetService(info.ServiceId());
}

}  // namespace keltrix
