; Soft: the material colour, shaded by the soft ramp texture on stage 1 (multiplied in), looked
; up by the wrapped n.l in u (the stage clamps u); v by n.up, so the ramp can vary top to bottom.
; c13 light direction, c15 material, c16 light colour, c20 up (model space)
vs.1.1
m4x4 oPos, v0, c0
mov oT0, v7

; unit normal
dp3 r0.w, v3, v3
rsq r0.w, r0.w
mul r0.xyz, v3, r0.w

mov r2, c16
mul oD0.xyz, r2, c15
mov oD0.w, c15.w

; u = n.l * 0.5 + 0.5, v = n.up * 0.5 + 0.5
dp3 r1.x, r0, c13
mad r1.x, r1.x, c12.y, c12.y
dp3 r1.y, r0, c20
mad r1.y, r1.y, c12.y, c12.y
mov oT1.xy, r1
