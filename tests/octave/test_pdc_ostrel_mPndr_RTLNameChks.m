% The RTL name check's case table in GNU Octave.
ostrel_table_module = 'pdc_ostrel_mPndr_RTLNameChks';
ostrel_table_file = fullfile(fileparts(mfilename('fullpath')), '..', 'SimulinkBlocks', 'mex', 'data', ...
                             'pdc_ostrel_mPndr_RTLNameChks.txt');
run_mex_cases;
