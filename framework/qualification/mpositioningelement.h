// The positioning elements: the tool offsets of the devices that carry a scanner on the
// localiser's tool frame. Their chains alternate static components (mount, arms, probe) with
// variable ones (the head's axis rotations, even and odd indices); angles crossing these
// interfaces are in degrees (A then B for two-axis heads, three values for the PHS3).
//
//   kind                           type  angles  components                      correction
//   MToolOffsetPH10                1     2       mount, rotation, probe          1
//   MToolOffsetWrist               2     2       mount, roll, arm, tilt, probe   1
//   MToolOffsetPHS3                3     3       mount, rot, arm, rot, arm, rot, probe  1
//   MToolOffsetNoDegreesOfFreedom  4     0       probe                           0
//
// The head transform between mount and probe for a target complete transform T is
// D(T) = mount^-1 . T . probe^-1 (the correction stays in it).
#pragma once

#include <functional>

#include "framework/math/mpoint.h"
#include "framework/qualification/mtooloffset.h"

class MPositioningElement : public MToolOffset {
 public:
  static constexpr MDynClass kDynClass{_T("MPositioningElement"), &MToolOffset::kDynClass};
  static constexpr MClassVersion kClassVersion{_T("MPositioningElement"), 1};

  // The element codes of GetType.
  enum ElementKind { kBase = 0, kPH10 = 1, kWrist = 2, kPHS3 = 3, kNoDegreesOfFreedom = 4 };

  MPositioningElement(int degreesOfFreedom, int componentCount, int correctionPosition);

  const MDynClass& GetDynClass() const override { return kDynClass; }
  MDynObject* Clone() const override;
  // Two degrees of freedom, one component, correction position 0.
  MDynObject* CreateNew() const override;

  // Version 1, then the MToolOffset form.
  bool ReadImp(MFiler& filer) override;
  bool WriteImp(MFiler& filer) const override;

  // The group of tag holding the MToolOffset keys.
  virtual bool ReadTaggedGroup(MFilerTagged& filer, const MString& tag, const MToolOffset& deflt);
  // The group of tag holding the MToolOffset keys and the kind's own, then the chain is
  // recomputed; deflt is an element of the same kind.
  virtual bool ReadTaggedElement(MFilerTagged& filer, const MString& tag,
                                 const MPositioningElement& deflt);

  void SetAngles(const MArray<double, double>& angles);
  // Uses the first GetDegreesOfFreedom values; discards qualification and correction.
  virtual void SetAngles(const double* angles, int count);
  virtual void SetMountTransform(const MTransform3D& mount);
  virtual void SetProbeTransform(const MTransform3D& probe);
  void GetAngles(MArray<double, double>& angles) const;
  // angles must hold GetDegreesOfFreedom values.
  virtual void GetAngles(double* angles, int* count) const;
  // The operations a kind does not support return false with count 0 (score and cosine 0).
  // The head angles that give the target complete transform (not rounded).
  virtual bool ComputeAngles(const MTransform3D& target, double* angles, int* count) const;
  // The grid position whose tool axis lies within coneHalfAngle degrees of the target's and
  // whose roll is closest; false (outputs untouched) when there is none, as for a target that
  // is not finite (an unset pose).
  virtual bool FindIndexedAngles(double coneHalfAngle, const MTransform3D& target,
                                 double* angles, int* count, double* score) const;
  virtual bool GetDirectionCosine(const MTransform3D& target, double* cosine) const;
  virtual bool GetAngleSteps(double* steps, int count) const;
  virtual bool AnglesEqual(const double* angles, int count, double tolerance) const;
  virtual int GetType() const { return m_elementType; }
  virtual void GetMountDirection(MPoint3D& direction) const;
  // The identity on the base, which has no mount or probe component.
  virtual MTransform3D GetMountTransform() const;
  virtual MTransform3D GetProbeTransform() const;
  // The rotation components back to the identity, qualification and correction discarded;
  // the fit stays. Does nothing on the base.
  virtual void ResetAngles();
  virtual MPositioningElement* ClonePositioningElement() const;

  int GetDegreesOfFreedom() const { return m_degreesOfFreedom; }

 protected:
  void SetElementType(int type) { m_elementType = type; }
  // Correction identity, chain recomputed, qualification flag and map cleared.
  void ResetAnglesTail();
  MTransform3D HeadTransform(const MTransform3D& target) const;

  static double ToRadians(double degrees);
  static double ToDegrees(double radians);
  // v rounded to a multiple of step, halves away from zero.
  static double RoundToStep(double v, double step);
  // v - floor(v / 360) * 360.
  static double Reduce360(double v);
  // Into (-pi, pi] by adding or subtracting 2 pi once.
  static double ToHalfTurn(double a);
  // The dot product of the third columns.
  static double AxisCosine(const MTransform3D& a, const MTransform3D& b);
  // X[0][0] / |(X00, X10)| when that length is above 0.3, else X[1][1] / |(X01, X11)|.
  static double RollCosine(const MTransform3D& x);
  // q at least u, within 1e-12 of it, or relatively equal to it (same sign, 1e-10).
  static bool IsInsideCone(double q, double u);
  // Column 2 of component 0, normalised when not zero.
  MPoint3D MountAxis() const;
  // M = Rz(phi) Rx(theta) Rz(psi) with the wrist's choice between the two solutions; the
  // outputs are not yet brought into (-pi, pi].
  static void DecomposeZXZ(const MTransform3D& m, double& phi, double& theta, double& psi);

  // A two-axis grid search (degrees): rows A = i step within [aLow, aHigh], B = j step with
  // bLow < B <= bHigh; candidate(A, B) in radians gives the head rotation of a position.
  struct Grid {
    double step;
    double aLow, aHigh;
    double bLow, bHigh;
  };
  using Candidate = std::function<MTransform3D(double a, double b)>;
  static bool SearchGrid(const Grid& grid, double a0, double b0, const MTransform3D& head,
                         double coneHalfAngle, const Candidate& candidate, double* angles,
                         int* count, double* score);

 private:
  int m_degreesOfFreedom;
  int m_elementType = kBase;
};

class MToolOffsetPH10 : public MPositioningElement {
 public:
  static constexpr MDynClass kDynClass{_T("MToolOffsetPH10"), &MPositioningElement::kDynClass};
  static constexpr MClassVersion kClassVersion{_T("MToolOffsetPH10"), 4};
  static constexpr double kAngleStep = 7.5;  // degrees
  static constexpr double kMaxA = 105.0;

  MToolOffsetPH10();

  const MDynClass& GetDynClass() const override { return kDynClass; }
  MDynObject* Clone() const override;
  MDynObject* CreateNew() const override;
  MPositioningElement* ClonePositioningElement() const override;

  // Version 4; versions 1 to 3 in the legacy layout (mount, head and probe transforms).
  bool ReadImp(MFiler& filer) override;
  bool WriteImp(MFiler& filer) const override;

  using MPositioningElement::GetAngles;
  using MPositioningElement::SetAngles;
  // Component 1 = Rz(B) . Ry(-A).
  void SetAngles(const double* angles, int count) override;
  void SetMountTransform(const MTransform3D& mount) override { SetComponent(0, mount); }
  void SetProbeTransform(const MTransform3D& probe) override { SetComponent(2, probe); }
  // A and B of component 1, rounded to the 7.5 degree grid.
  void GetAngles(double* angles, int* count) const override;
  bool ComputeAngles(const MTransform3D& target, double* angles, int* count) const override;
  bool FindIndexedAngles(double coneHalfAngle, const MTransform3D& target, double* angles,
                         int* count, double* score) const override;
  bool GetDirectionCosine(const MTransform3D& target, double* cosine) const override;
  bool GetAngleSteps(double* steps, int count) const override;
  bool AnglesEqual(const double* angles, int count, double tolerance) const override;
  void GetMountDirection(MPoint3D& direction) const override { direction = MountAxis(); }
  MTransform3D GetMountTransform() const override { return GetComponent(0); }
  MTransform3D GetProbeTransform() const override { return GetComponent(2); }
  void ResetAngles() override;

  // The fit with component 0 = mount and component 2 = probe.
  void SetFittedMountAndProbe(bool ok, const MTransform3D& mount, const MTransform3D& probe,
                              const MGuidVersioned& calMap);

  // M = Rz(phi) Ry(theta) Rz(psi) as the head angles A = -theta >= 0 (or |theta| below
  // 3.75 degrees), B, C, radians in (-pi, pi].
  static void Decompose(const MTransform3D& m, double& a, double& b, double& c);
  // Rz(b) . Ry(-a), radians.
  static MTransform3D HeadRotation(double a, double b);

 private:
  bool ReadLegacy(MFiler& filer, BYTE version);
};

class MToolOffsetWrist : public MPositioningElement {
 public:
  static constexpr MDynClass kDynClass{_T("MToolOffsetWrist"), &MPositioningElement::kDynClass};
  static constexpr MClassVersion kClassVersion{_T("MToolOffsetWrist"), 2};
  static constexpr double kMaxA = 110.0;

  MToolOffsetWrist();

  const MDynClass& GetDynClass() const override { return kDynClass; }
  MDynObject* Clone() const override;
  MDynObject* CreateNew() const override;
  MPositioningElement* ClonePositioningElement() const override;

  // Version 2: the MPositioningElement form, then FlipRoll; version 1 without FlipRoll.
  bool ReadImp(MFiler& filer) override;
  bool WriteImp(MFiler& filer) const override;
  // The MToolOffset keys, then "Flip Roll".
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const override;
  // Also "Flip Roll" (default false).
  bool ReadTaggedElement(MFilerTagged& filer, const MString& tag,
                         const MPositioningElement& deflt) override;

  using MPositioningElement::GetAngles;
  using MPositioningElement::SetAngles;
  // Component 3 = Rx(-A); component 1 = Rz(-B), or Rz(B) with FlipRoll.
  void SetAngles(const double* angles, int count) override;
  void SetMountTransform(const MTransform3D& mount) override { SetComponent(0, mount); }
  // Whole degrees; B in [0, 360) with FlipRoll.
  void GetAngles(double* angles, int* count) const override;
  // With FlipRoll B in (0, 360].
  bool ComputeAngles(const MTransform3D& target, double* angles, int* count) const override;
  bool FindIndexedAngles(double coneHalfAngle, const MTransform3D& target, double* angles,
                         int* count, double* score) const override;
  // Column 2 of CompleteTransform . column 2 of the target.
  bool GetDirectionCosine(const MTransform3D& target, double* cosine) const override;
  bool GetAngleSteps(double* steps, int count) const override;
  bool AnglesEqual(const double* angles, int count, double tolerance) const override;
  void GetMountDirection(MPoint3D& direction) const override { direction = MountAxis(); }
  MTransform3D GetMountTransform() const override { return GetComponent(0); }
  MTransform3D GetProbeTransform() const override { return GetComponent(4); }
  void ResetAngles() override;

  bool GetFlipRoll() const { return m_flipRoll; }
  void SetFlipRoll(bool flip) { m_flipRoll = flip; }

 private:
  // Rz(-b), or Rz(b) with FlipRoll.
  MTransform3D Roll(double b) const;

  bool m_flipRoll = false;
};

class MToolOffsetPHS3 : public MPositioningElement {
 public:
  static constexpr MDynClass kDynClass{_T("MToolOffsetPHS3"), &MPositioningElement::kDynClass};
  static constexpr MClassVersion kClassVersion{_T("MToolOffsetPHS3"), 1};

  MToolOffsetPHS3();

  const MDynClass& GetDynClass() const override { return kDynClass; }
  MDynObject* Clone() const override;
  MDynObject* CreateNew() const override;
  MPositioningElement* ClonePositioningElement() const override;

  // Version 1 only (AngleStep is not stored).
  bool ReadImp(MFiler& filer) override;
  bool WriteImp(MFiler& filer) const override;

  using MPositioningElement::GetAngles;
  using MPositioningElement::SetAngles;
  // Components 1, 3, 5 = Rz(a0), Rx(-a1), Rz(a2).
  void SetAngles(const double* angles, int count) override;
  void SetMountTransform(const MTransform3D& mount) override { SetComponent(0, mount); }
  // Rounded to multiples of AngleStep.
  void GetAngles(double* angles, int* count) const override;
  bool ComputeAngles(const MTransform3D& target, double* angles, int* count) const override;
  // The decomposed angles rounded to AngleStep, if that position lies inside the cone.
  bool FindIndexedAngles(double coneHalfAngle, const MTransform3D& target, double* angles,
                         int* count, double* score) const override;
  bool GetDirectionCosine(const MTransform3D& target, double* cosine) const override;
  bool GetAngleSteps(double* steps, int count) const override;
  // Compares the triples after folding equivalent head positions together.
  bool AnglesEqual(const double* angles, int count, double tolerance) const override;
  void GetMountDirection(MPoint3D& direction) const override { direction = MountAxis(); }
  MTransform3D GetMountTransform() const override { return GetComponent(0); }
  MTransform3D GetProbeTransform() const override { return GetComponent(6); }
  void ResetAngles() override;

  double GetAngleStep() const { return m_angleStep; }

 private:
  void Normalise(double& p, double& q, double& r) const;

  double m_angleStep = 0.1;  // degrees
};

class MToolOffsetNoDegreesOfFreedom : public MPositioningElement {
 public:
  static constexpr MDynClass kDynClass{_T("MToolOffsetNoDegreesOfFreedom"),
                                       &MPositioningElement::kDynClass};
  static constexpr MClassVersion kClassVersion{_T("MToolOffsetNoDegreesOfFreedom"), 1};

  MToolOffsetNoDegreesOfFreedom();

  const MDynClass& GetDynClass() const override { return kDynClass; }
  MDynObject* Clone() const override;
  MDynObject* CreateNew() const override;
  MPositioningElement* ClonePositioningElement() const override;

  // Version 1, then the chain is recomputed.
  bool ReadImp(MFiler& filer) override;
  bool WriteImp(MFiler& filer) const override;

  using MPositioningElement::GetAngles;
  void GetAngles(double*, int* count) const override { *count = 0; }
  bool AnglesEqual(const double*, int, double) const override { return true; }
  void SetProbeTransform(const MTransform3D& probe) override { SetComponent(0, probe); }
  void GetMountDirection(MPoint3D& direction) const override;
  // The constant identity mount frame.
  MTransform3D GetMountTransform() const override { return MTransform3D(); }
  MTransform3D GetProbeTransform() const override { return GetComponent(0); }
  void ResetAngles() override { ResetAnglesTail(); }

  // The fit with component 0 = probe (the mount is ignored).
  void SetFittedMountAndProbe(bool ok, const MTransform3D& mount, const MTransform3D& probe,
                              const MGuidVersioned& calMap);
};
