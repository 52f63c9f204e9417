// The importer's handlers on the walker's document events.
#include "import/ImportXML.h"

namespace keltrix {

void ConnectImportEvents(TLWXMLParser& Walker, TLWImport& Importer) {
  TLWImport* imp = &Importer;
  Walker.OnCorrespondent = [imp](TXMLRecord& Rec) { return imp->ImportCorrespondent(Rec); };
  Walker.OnDocument = [imp](int CorId, const std::string& SubDevName, TXMLRecord& DocFields) {
    return imp->ImportDocument(CorId, SubDevName, DocFields);
  };
  Walker.OnExtraCorrespondent = [imp](int DocId, TXMLRecord& Rec) { imp->ImportExtraCorrespondent(DocId, Rec); };
}

}  // namespace keltrix
