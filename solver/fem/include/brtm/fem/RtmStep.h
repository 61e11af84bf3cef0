// The filling step as the step import builds it. A new step holds the fields "time" (0.0),
// "vacuum", "threshold" and "viscosity" (the viscosity table read at "time"), and the default stop
// criterion "Domain completely filled".
#pragma once

#include <brtm/fem/AmplitudeTable.h>
#include <brtm/fem/IBoundaryCondition.h>
#include <brtm/fem/IDataField.h>
#include <brtm/fem/IRtmStep.h>
#include <brtm/fem/ISolver.h>
#include <brtm/fem/ITerminator.h>
#include <brtm/fem/drv/IResultWriter.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class ILogger;

namespace brtm::fem::cv {

class RtmStep final : public IRtmStep {
public:
    // A null name becomes empty; logger and mesh are not owned.
    RtmStep(ILogger* logger, int id, const char* name, mesh::IMesh* mesh, const AmplitudeTable& viscosity,
            double vacuum, double threshold);
    // Deletes the writers, the stop criteria, the inlet conditions, the solver, then the fields.
    ~RtmStep() override;
    RtmStep(const RtmStep&) = delete;
    RtmStep& operator=(const RtmStep&) = delete;

    int id() const override { return id_; }
    const char* name() const override { return name_.c_str(); }
    ISolver* solver() const override { return solver_.get(); }
    double value(const char* name, std::size_t row, std::size_t column) const override;
    void setValue(const char* name, double value, std::size_t row, std::size_t column) override;
    IDataField* field(const char* name) override;
    const IDataField* field(const char* name) const override;
    bool addField(const char* name, std::unique_ptr<IDataField> field) override;

    void boundaryConditions(std::vector<IBoundaryCondition*>& out) const override;
    void terminators(std::vector<ITerminator*>& out) const override;
    void writers(std::vector<drv::IResultWriter*>& out) const override;
    mesh::IMesh* mesh() const override { return mesh_; }

    void addBoundaryCondition(std::unique_ptr<IBoundaryCondition> condition);
    void addTerminator(std::unique_ptr<ITerminator> terminator);
    void addWriter(std::unique_ptr<drv::IResultWriter> writer);
    // Appends a FullySaturated criterion.
    void addDefaultTerminator();
    // The solver becomes the step's unless it already has one (false, and the new one is deleted).
    bool setSolver(std::unique_ptr<ISolver> solver);
    ILogger* logger() const { return logger_; }

private:
    const IDataField* findField(const char* name) const;

    ILogger* logger_;
    int id_;
    std::string name_;
    mesh::IMesh* mesh_;
    std::vector<std::unique_ptr<drv::IResultWriter>> writers_;
    std::vector<std::unique_ptr<ITerminator>> terminators_;
    std::vector<std::unique_ptr<IBoundaryCondition>> conditions_;
    std::unique_ptr<ISolver> solver_;
    std::map<std::string, std::unique_ptr<IDataField>, std::less<>> fields_;
};

} // namespace brtm::fem::cv
