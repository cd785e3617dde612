// Callbacks for thread events: MCallbackFunctor is called without arguments;
// MCallbackFunctorImp calls one member function of one object.
#pragma once

class MCallbackFunctor {
 public:
  virtual ~MCallbackFunctor() = default;
  virtual void Invoke() = 0;
};

template <class T>
class MCallbackFunctorImp : public MCallbackFunctor {
 public:
  using Method = void (T::*)();

  MCallbackFunctorImp(T* object, Method method) : m_object(object), m_method(method) {}
  void Invoke() override { (m_object->*m_method)(); }

 private:
  T* m_object;
  Method m_method;
};
