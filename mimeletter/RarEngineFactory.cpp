// The message's RAR engine: CDecompRAR seen through the interface the part tree asks engines by (success is 1).
#include "mimeletter/CDecompRAR.h"
#include "mimeletter/IArchiveEngine.h"

IArchiveEngine::~IArchiveEngine() = default;

namespace {

class RarEngine : public IArchiveEngine {
 public:
  RarEngine() : m_own(std::make_unique<CDecompRAR>()), m_rar(m_own.get()) {}
  explicit RarEngine(CDecompRAR& rar) : m_rar(&rar) {}
  bool CanProcessFile(LPCWSTR path) override { return m_rar->CanProcessFile(path); }
  int DecompressFile(IAttachment& part, CStringW& extractDir, CStringW password, LPCWSTR attachDir) override {
    return m_rar->DecompressFile(part, extractDir, password, attachDir);
  }
  int SuccessCode() const override { return 1; }
  void SetBudget(mimeletter::DecompBudget* budget) override { m_rar->SetBudget(budget); }
  int ResourceError() const override { return m_rar->ResourceError(); }

 private:
  std::unique_ptr<CDecompRAR> m_own;  // null for an engine shared from outside
  CDecompRAR* m_rar;
};

}  // namespace

std::unique_ptr<IArchiveEngine> CreateRarEngine() { return std::make_unique<RarEngine>(); }

std::unique_ptr<IArchiveEngine> CreateRarEngineOver(CDecompRAR& rar) { return std::make_unique<RarEngine>(rar); }
