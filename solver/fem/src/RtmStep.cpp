// The filling step, its named fields and the stop criteria that read them.
#include <brtm/fem/DataFields.h>
#include <brtm/fem/FieldNames.h>
#include <brtm/fem/RtmStep.h>

#include <limits>

namespace brtm::fem::cv {

// Walks the fill factors cyclically from start_, the entry that stopped the previous check. With 4
// rows and start_ = 2 the order is 2, 3, 0, 1.
bool FullySaturated::check(std::size_t, double, const IStep* step) const {
    // A step without a fill factor has nothing filled.
    const IDataField* fill = step ? step->field(field::kFillFactor) : nullptr;
    if (!fill)
        return false;
    const std::size_t rows = fill->rows();
    // A field with fewer rows than before would leave the start outside it. With no rows the loop
    // below does not run and the answer is true.
    if (start_ >= rows)
        start_ = 0;
    // Every entry is looked at before the answer is true, from wherever the walk starts.
    for (std::size_t k = 0; k < rows; ++k) {
        const std::size_t i = (start_ + k) % rows;
        // Written as a negated >= so that NaN counts as not filled; a plain < 1.0 would let it
        // pass.
        if (!(fill->value(i, 0) >= 1.0)) {
            start_ = i;
            return false;
        }
    }
    return true;
}

// The sign of node_ is tested before the cast, since a negative index would wrap to a huge
// unsigned one. A NaN fill factor gives false.
bool NodeSaturated::check(std::size_t, double, const IStep* step) const {
    const IDataField* fill = step ? step->field(field::kFillFactor) : nullptr;
    if (!fill || node_ < 0 || static_cast<std::size_t>(node_) >= fill->rows())
        return false;
    return fill->value(static_cast<std::size_t>(node_), 0) >= 1.0;
}

RtmStep::RtmStep(ILogger* logger, int id, const char* name, mesh::IMesh* mesh,
                 const AmplitudeTable& viscosity, double vacuum, double threshold)
    : logger_(logger), id_(id), name_(name ? name : ""), mesh_(mesh) {
    auto time = std::make_unique<ScalarField>(0.0);
    // Taken before the unique_ptr is moved away. The object keeps its address inside fields_, so
    // the viscosity field can be given this pointer.
    const IDataField* timeField = time.get();
    addField(field::kTime, std::move(time));
    addField(field::kVacuum, std::make_unique<ScalarField>(vacuum));
    addField(field::kThreshold, std::make_unique<ScalarField>(threshold));
    addField(field::kViscosity, std::make_unique<AmplituedField>(viscosity, timeField));
    addDefaultTerminator();
}

// The fields go last, so whatever the other members still refer to in them exists while they are
// destroyed. Logger and mesh are plain pointers and are not deleted here.
RtmStep::~RtmStep() {
    writers_.clear();
    terminators_.clear();
    conditions_.clear();
    solver_.reset();
    fields_.clear();
}

const IDataField* RtmStep::findField(const char* name) const {
    if (!name)
        return nullptr;
    const auto it = fields_.find(std::string_view(name));
    return it == fields_.end() ? nullptr : it->second.get();
}

// An unknown name gives NaN, which cannot be mistaken for a stored zero. setValue ignores an
// unknown name without a report.
double RtmStep::value(const char* name, std::size_t row, std::size_t column) const {
    const IDataField* f = findField(name);
    return f ? f->value(row, column) : std::numeric_limits<double>::quiet_NaN();
}

void RtmStep::setValue(const char* name, double value, std::size_t row, std::size_t column) {
    if (IDataField* f = field(name))
        f->setValue(value, row, column);
}

IDataField* RtmStep::field(const char* name) {
    // The map holds non-const fields and this overload needs a non-const step, so casting the
    // const away is valid.
    return const_cast<IDataField*>(findField(name));
}

const IDataField* RtmStep::field(const char* name) const {
    return findField(name);
}

bool RtmStep::addField(const char* name, std::unique_ptr<IDataField> field) {
    if (!name || !field)
        return false;
    // An existing name wins: try_emplace leaves the stored field in place, the call returns false
    // and the new field is destroyed with the parameter. Pointers to the stored field stay valid.
    return fields_.try_emplace(name, std::move(field)).second;
}

namespace {

// Replaces the contents of out with non-owning pointers, in the order of insertion. The step keeps
// the ownership.
template <typename T, typename U>
void copyPointers(const std::vector<std::unique_ptr<T>>& from, std::vector<U*>& out) {
    out.clear();
    out.reserve(from.size());
    for (const auto& p : from)
        out.push_back(p.get());
}

} // namespace

void RtmStep::boundaryConditions(std::vector<IBoundaryCondition*>& out) const {
    copyPointers(conditions_, out);
}

void RtmStep::terminators(std::vector<ITerminator*>& out) const {
    copyPointers(terminators_, out);
}

void RtmStep::writers(std::vector<drv::IResultWriter*>& out) const {
    copyPointers(writers_, out);
}

void RtmStep::addBoundaryCondition(std::unique_ptr<IBoundaryCondition> condition) {
    conditions_.push_back(std::move(condition));
}

void RtmStep::addTerminator(std::unique_ptr<ITerminator> terminator) {
    terminators_.push_back(std::move(terminator));
}

void RtmStep::addWriter(std::unique_ptr<drv::IResultWriter> writer) {
    writers_.push_back(std::move(writer));
}

void RtmStep::addDefaultTerminator() {
    terminators_.push_back(std::make_unique<FullySaturated>());
}

// The first solver stays. A later one is refused and destroyed with the parameter.
bool RtmStep::setSolver(std::unique_ptr<ISolver> solver) {
    if (solver_)
        return false;
    solver_ = std::move(solver);
    return true;
}

} // namespace brtm::fem::cv
