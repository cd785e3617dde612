<?xml version="1.0" encoding="UTF-8"?>
<MFilerTaggedXml>
  <Quorin_API_Profile>
    <Version type="int">1</Version>
    <Localiser type="string">{2D1ACC82-F402-4B4E-82F1-041AD31A16B3}</Localiser>
    <Scanner type="string">{11223344-5566-7788-99AA-BBCCDDEEFF00}</Scanner>
    <LocaliserConnectionSettings>
      <Port type="int">5000</Port>
      <Host type="string">127.0.0.1</Host>
    </LocaliserConnectionSettings>
    <ScannerConnectionSettings>
      <Port type="int">5000</Port>
      <Host type="string">127.0.0.1</Host>
    </ScannerConnectionSettings>
    <LocaliserReadySettingsForScanning>
      <Port type="int">5000</Port>
      <Host type="string">127.0.0.1</Host>
    </LocaliserReadySettingsForScanning>
    <LocaliserReadySettingsForTactile>
      <Port type="int">5000</Port>
      <Host type="string">127.0.0.1</Host>
    </LocaliserReadySettingsForTactile>
    <LocaliserMeasurementSettingsForScanning>
      <Port type="int">5000</Port>
      <Host type="string">127.0.0.1</Host>
    </LocaliserMeasurementSettingsForScanning>
    <LocaliserMeasurementSettingsForTactile>
      <Port type="int">5000</Port>
      <Host type="string">127.0.0.1</Host>
    </LocaliserMeasurementSettingsForTactile>
    <ScannerMeasurementSettings>
      <Port type="int">5000</Port>
      <Host type="string">127.0.0.1</Host>
    </ScannerMeasurementSettings>
  </Quorin_API_Profile>
</MFilerTaggedXml>
