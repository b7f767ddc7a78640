#pragma once

// Plugs the reconcile operations into a run: the duplicate removal, the ID3
// verification, the folder reconciliation, the report and the database update
// from tag differences, with the marks the reconcile phases share.

namespace kvo::maintenance {

class LibraryForm;

void RegisterReconcileOperations(LibraryForm& form);

}  // namespace kvo::maintenance
